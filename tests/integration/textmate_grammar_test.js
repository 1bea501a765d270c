// The generated TextMate grammar through the tokenizer VS Code uses (vscode-textmate with the
// Oniguruma regular expressions of vscode-oniguruma): each part of a sample script gets its scope.
// Usage: node textmate_grammar_test.js GRAMMAR NODE_MODULES; exits 77 (skipped) without the modules.
"use strict";
const fs = require("fs");
const path = require("path");

const [grammarPath, modules] = process.argv.slice(2);
let textmate, oniguruma;
try {
  textmate = require(path.resolve(modules, "vscode-textmate"));
  oniguruma = require(path.resolve(modules, "vscode-oniguruma"));
} catch (error) {
  console.log(`vscode-textmate and vscode-oniguruma are not in ${modules} ` +
              "(cmake --build BUILD --target vx_editor_npm installs them): skipped");
  process.exit(77);
}

const wasm = fs.readFileSync(path.join(modules, "vscode-oniguruma", "release", "onig.wasm"));
const onigLib = oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.length))
  .then(() => ({
    createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
    createOnigString: (text) => new oniguruma.OnigString(text),
  }));
const registry = new textmate.Registry({
  onigLib,
  loadGrammar: async (scope) => scope === "source.vornex-ftp"
    ? textmate.parseRawGrammar(fs.readFileSync(grammarPath, "utf8"), grammarPath) : null,
});

// [line, text within it, the innermost scope it must have (without ".vornex-ftp")]
const cases = [
  ["; a comment with \"quotes\" and GET", "; a comment", "comment.line.semicolon"],
  ["  :Done", ":Done", "entity.name.label"],
  ["  get \"%%Param1%%\" \"b\"", "get", "keyword.other.statement"],
  ["  get \"%%Param1%%\" \"b\"", "%%Param1%%", "variable.other"],
  ["  get \"%%Param1%%\" \"b\"", "\"b\"", "string.quoted.double"],
  ["Password=\"\u00ffab\"c\u00ff\"", "Password", "keyword.other.statement"],
  ["Password=\"\u00ffab\"c\u00ff\"", "\u00ffab\"c\u00ff", "string.other.stored-password"],
  ["REMOTE-EXISTS(\"x\")", "REMOTE-EXISTS", "keyword.other.statement"],
  ["SendTreeNew", "SendTreeNew", "keyword.other.statement"],
  // A word that needs its terminator is no statement without it; an unknown line is plain.
  ["GETX \"a\"", "GETX", "source"],
  ["bogus line", "bogus", "source"],
  ["Host = \"a\"", "Host", "source"],
];

registry.loadGrammar("source.vornex-ftp").then((grammar) => {
  let failures = 0;
  for (const [line, part, expected] of cases) {
    const { tokens } = grammar.tokenizeLine(line, textmate.INITIAL);
    const at = line.indexOf(part);
    const covering = tokens.filter((t) => t.startIndex < at + part.length && t.endIndex > at);
    const scopes = covering.map((t) => t.scopes[t.scopes.length - 1].replace(/\.vornex-ftp$/, ""));
    const whole = covering.length > 0 && covering[0].startIndex <= at &&
                  covering[covering.length - 1].endIndex >= at + part.length;
    if (!whole || scopes.some((s) => s !== expected)) {
      console.log(`FAIL ${JSON.stringify(line)}: ${JSON.stringify(part)} is ${scopes.join(" ")}, ` +
                  `not ${expected}`);
      ++failures;
    }
  }
  console.log(`${cases.length - failures} of ${cases.length} cases as expected`);
  process.exit(failures === 0 ? 0 : 1);
}).catch((error) => { console.log(error); process.exit(1); });
