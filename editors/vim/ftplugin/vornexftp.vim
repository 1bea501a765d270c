" Vim file type settings for Vornex FTP scripts (*.ftp).
if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1

" Comments are lines that begin with ";".
setlocal commentstring=;\ %s
setlocal comments=:;
" A new script is written as the runner and the editor read one: Windows-1252 with CR LF.
if &l:fileencoding ==# '' || !filereadable(expand('%:p'))
  setlocal fileencoding=cp1252
  setlocal fileformat=dos
endif

let b:undo_ftplugin = "setlocal commentstring< comments< fileencoding< fileformat<"
