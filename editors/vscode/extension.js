// Starts `qvcfg lsp` for the settings files and hands them to it; the
// server does the rest (diagnostics, completion, hover).
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const [command, ...options] = vscode.workspace.getConfiguration('qvcfg').get('command', ['qvcfg']);
  const server = { command, args: [...options, 'lsp'] };
  client = new LanguageClient('qvcfg', 'qvcfg lsp', server, {
    documentSelector: [{ scheme: 'file', language: 'qvcfg-settings' }, { scheme: 'untitled', language: 'qvcfg-settings' }],
  });
  context.subscriptions.push({ dispose: () => client && client.stop() });
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
