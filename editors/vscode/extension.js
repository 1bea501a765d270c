// Starts vxls, the language server of Vornex FTP scripts, for the "vornex-ftp" language.
"use strict";
const vscode = require("vscode");
const { LanguageClient } = require("vscode-languageclient/node");

let client;

exports.activate = function (context) {
  const settings = vscode.workspace.getConfiguration("vornex");
  if (!settings.get("languageServer.enable", true)) return;
  const command = settings.get("languageServer.path", "vxls");
  client = new LanguageClient(
    "vxls",
    "Vornex language server",
    { command, args: [] },
    { documentSelector: [{ language: "vornex-ftp" }] }
  );
  context.subscriptions.push(client);
  return client.start();
};

exports.deactivate = function () {
  return client ? client.stop() : undefined;
};
