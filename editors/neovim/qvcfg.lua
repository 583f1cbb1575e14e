-- qvcfg lsp for the encoder's settings files (.cfg and .ini) in Neovim 0.7
-- or later. Put this file in ~/.config/nvim/plugin/ or `dofile` it from
-- init.lua. The server is `qvcfg` from PATH, or vim.g.qvcfg_command (a
-- path, or a list such as { '/opt/qv/bin/qvcfg', '--module', '/opt/qv/lib/qv_config_avc_mfx.so' }).
-- One server serves every buffer of these files.
local client_id

local function command()
  local c = vim.g.qvcfg_command or 'qvcfg'
  if type(c) == 'string' then c = { c } end
  local cmd = vim.deepcopy(c)
  table.insert(cmd, 'lsp')
  return cmd
end

local function attach(args)
  if not (client_id and vim.lsp.get_client_by_id(client_id)) then
    client_id = vim.lsp.start_client({ name = 'qvcfg', cmd = command(), root_dir = vim.fn.getcwd() })
  end
  if client_id then
    vim.lsp.buf_attach_client(args.buf, client_id)
  end
end

vim.api.nvim_create_autocmd({ 'BufReadPost', 'BufNewFile' }, {
  pattern = { '*.cfg', '*.ini', '*.CFG', '*.INI' },
  callback = attach,
  desc = 'qvcfg lsp for encoder settings files',
})
