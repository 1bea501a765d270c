" Vornex FTP scripts (*.ftp) are Windows-1252 text with CR LF line ends. They are read as
" Windows-1252 (Latin-1 where a byte has no Windows-1252 character), whatever 'fileencodings'
" says for other files; 'fileencodings' is global, so it is set for the read and put back after.
augroup vornexftp_detect
  autocmd!
  autocmd BufNewFile,BufRead *.ftp,*.FTP setfiletype vornexftp
  autocmd BufReadPre,FileReadPre *.ftp,*.FTP let g:vornexftp_saved_fencs = &fileencodings
        \ | set fileencodings=cp1252,latin1
  autocmd BufReadPost,FileReadPost *.ftp,*.FTP if exists('g:vornexftp_saved_fencs')
        \ | let &fileencodings = g:vornexftp_saved_fencs | unlet g:vornexftp_saved_fencs | endif
augroup END
