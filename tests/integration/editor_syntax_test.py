"""The installed syntax definitions in the editors that read them: kate-syntax-highlighter
(KSyntaxHighlighting, as Kate, KWrite, KDevelop and Qt Creator colour) and vim with nothing but
the installed vim files on its runtime path.

Usage: editor_syntax_test.py BUILD_DIR kate|vim; exits 77 (skipped) when the editor is missing."""
import html
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

build, editor = Path(sys.argv[1]), sys.argv[2]
program = {"kate": "kate-syntax-highlighter", "vim": "vim"}[editor]
if not shutil.which(program):
    print(f"{program} is not installed: skipped")
    sys.exit(77)

# A script as the editor saves it: Windows-1252, CR LF, a stored password between 0xFF bytes.
SAMPLE = ('; a comment with "quotes" and GET\r\n:Start\r\n  get "a %%Param1%%" "b"\r\n'
          'Password="\u00ffab"c\u00ff"\r\nbogus line\r\nGETX "a"\r\nHost = "a"\r\n'
          '; caf\u00e9\r\n').encode("cp1252")
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


with tempfile.TemporaryDirectory() as work:
    work = Path(work)
    prefix = work / "prefix"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                   stdout=subprocess.DEVNULL)
    script = work / "job.ftp"
    script.write_bytes(SAMPLE)
    # A byte that Windows-1252 leaves undefined (0x81): read as Latin-1, written back as it was.
    ODD = b"connect\r\n; a\x81b\xe9\r\n"
    (work / "odd.ftp").write_bytes(ODD)
    if editor == "kate":
        # Kate shows the file decoded; the highlighter reads UTF-8.
        shown = work / "shown.ftp"
        shown.write_text(SAMPLE.decode("cp1252"), encoding="utf-8")
        env = {"PATH": "/usr/bin:/bin", "HOME": str(work),
               "XDG_DATA_DIRS": str(prefix / "share"), "QT_QPA_PLATFORM": "offscreen"}
        out = subprocess.run([program, "--syntax", "Vornex FTP Script", str(shown)], env=env,
                             capture_output=True, text=True, check=True).stdout
        styles = {}
        for style, text in re.findall(r'<span style="([^"]*)">([^<]*)</span>', out):
            styles.setdefault(html.unescape(text), style)
        parts = {"comment": '; a comment with "quotes" and GET', "label": ":Start",
                 "statement": "get", "string": '"b"', "variable": "%%Param1%%",
                 "stored password": '\u00ffab"c\u00ff'}
        found = {name: styles.get(text) for name, text in parts.items()}
        for name, style in found.items():
            check(style, f"the {name} is not coloured")
        given = [s for s in found.values() if s]
        check(len(set(given)) == len(given), f"two parts share a colour: {found}")
        for plain in ("bogus", "GETX", "Host"):
            check(not any(plain in text for text in styles), f"{plain!r} is coloured")
    else:
        probe = work / "probe.vim"
        probe.write_text(f"""
set fileencodings=ucs-bom,utf-8,default,latin1
filetype plugin on
syntax on
edit {script}
let out = [&filetype, &commentstring, &fileencoding, &fileformat, getline(8), &fileencodings]
for [l, c] in [[1, 1], [2, 1], [3, 3], [3, 8], [3, 10], [4, 1], [4, 12], [5, 1], [6, 1], [7, 1]]
  call add(out, synIDattr(synIDtrans(synID(l, c, 1)), 'name'))
endfor
write
edit {work / "odd.ftp"}
call add(out, &fileencoding)
write
edit {work / "new.ftp"}
call add(out, &fileencoding . ' ' . &fileformat)
call writefile(out, '{work / "out.txt"}')
qa!
""", encoding="utf-8")
        subprocess.run([program, "-es", "-N", "-u", "NONE", "-i", "NONE", "--cmd",
                        f"set rtp^={prefix / 'share/vim/vimfiles'}", "-S", str(probe)],
                       env={"PATH": "/usr/bin:/bin", "HOME": str(work), "LANG": "C.UTF-8"},
                       timeout=60)
        got = (work / "out.txt").read_text(encoding="utf-8").splitlines()
        # The groups as colour schemes see them (String is a kind of Constant, Label of
        # Statement); "fileencodings" is the user's again once the script is read.
        expected = ["vornexftp", "; %s", "cp1252", "dos", "; caf\u00e9",
                    "ucs-bom,utf-8,default,latin1",
                    "Comment", "Statement", "Statement", "Constant", "Identifier", "Statement",
                    "Special", "", "", "", "latin1", "cp1252 dos"]
        check(got == expected, f"vim answers {got}, not {expected}")
        check(script.read_bytes() == SAMPLE, "vim wrote the script back changed")
        check((work / "odd.ftp").read_bytes() == ODD, "vim wrote the odd script back changed")

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
