-- Neovim as the client of qvcfg lsp, set up with editors/neovim/qvcfg.lua:
-- opens a preset (which starts the server), waits
-- for its diagnostics, completes the misspelt key on line 5 with the item
-- the server offers, asks for the code actions of line 6's misspelt key and
-- applies its quick fix, writes the buffer and waits for the diagnostics of
-- the changed text. Writes what it saw to $QV_OUT (one diagnostic a line), or
-- an error line, and quits.
local out = assert(io.open(os.getenv('QV_OUT'), 'w'))
local function finish(code)
  out:close()
  vim.cmd(code == 0 and 'qall!' or 'cquit! ' .. code)
end
local function fail(message)
  out:write('error: ' .. message .. '\n')
  finish(1)
end

local function dump(title, bufnr)
  out:write(title .. '\n')
  local list = vim.diagnostic.get(bufnr)
  table.sort(list, function(a, b) return a.lnum < b.lnum or (a.lnum == b.lnum and a.col < b.col) end)
  for _, d in ipairs(list) do
    out:write(string.format('%d:%d-%d:%d %d %s %s\n', d.lnum, d.col, d.end_lnum, d.end_col, d.severity,
      tostring(d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code)), d.message))
  end
end

local ok, err = pcall(function()
  -- The editor set-up that README shows, as a user has it.
  local published = 0
  local publish = vim.lsp.handlers['textDocument/publishDiagnostics']
  vim.lsp.handlers['textDocument/publishDiagnostics'] = function(...)
    publish(...)
    published = published + 1
  end
  vim.g.qvcfg_command = os.getenv('QV_QVCFG')
  dofile(os.getenv('QV_SNIPPET'))
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('QV_PRESET')))
  local bufnr = vim.api.nvim_get_current_buf()
  -- The client attaches to the buffer once the server has answered initialize.
  local client_id
  vim.wait(20000, function()
    client_id = next(vim.lsp.buf_get_clients(bufnr))
    return client_id ~= nil
  end, 20)
  if not client_id then return fail('the server did not start for the preset') end
  if not vim.wait(20000, function() return published >= 1 end, 20) then
    return fail('no diagnostics after opening')
  end
  dump('opened', bufnr)

  local client = vim.lsp.get_client_by_id(client_id)
  local params = { textDocument = { uri = vim.uri_from_bufnr(bufnr) }, position = { line = 4, character = 9 } }
  local answer = client.request_sync('textDocument/completion', params, 20000, bufnr)
  if not answer or answer.err then return fail('completion failed') end
  local chosen
  for _, item in ipairs(answer.result.items or answer.result) do
    if item.label == 'frame_rate' then chosen = item end
  end
  if not chosen then return fail('no completion item frame_rate') end
  out:write('completion: ' .. chosen.label .. ' (' .. chosen.detail .. ')\n')
  vim.lsp.util.apply_text_edits({ chosen.textEdit }, bufnr, client.offset_encoding or 'utf-16')

  local range = { start = { line = 5, character = 2 }, ['end'] = { line = 5, character = 2 } }
  answer = client.request_sync('textDocument/codeAction',
    { textDocument = params.textDocument, range = range, context = { diagnostics = {} } }, 20000, bufnr)
  if not answer or answer.err then return fail('codeAction failed') end
  local fix
  for _, action in ipairs(answer.result or {}) do
    if action.kind == 'quickfix' and not fix then fix = action end
  end
  if not fix then return fail('no quick fix for line 6') end
  out:write('code action: ' .. fix.title .. '\n')
  vim.lsp.util.apply_workspace_edit(fix.edit, client.offset_encoding or 'utf-16')
  vim.cmd('write')
  -- The diagnostics of the text as it now is: no misspelt key left.
  local settled = vim.wait(20000, function()
    for _, d in ipairs(vim.diagnostic.get(bufnr)) do
      if d.message:find('unknown key', 1, true) then return false end
    end
    return published >= 2
  end, 20)
  if not settled then return fail('no diagnostics after the change') end
  dump('changed', bufnr)
  vim.lsp.stop_client(client_id)
  finish(0)
end)
if not ok then fail(tostring(err)) end
