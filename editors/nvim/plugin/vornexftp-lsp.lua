-- Starts vxls, the language server of Vornex FTP scripts, for every buffer of the file type
-- "vornexftp". Turned off by `vim.g.vornex_no_lsp = true` (`let g:vornex_no_lsp = 1`);
-- `vim.g.vornex_vxls` names another server program than "vxls" on the PATH.
-- Neovim 0.8 and later start it through vim.lsp.start, 0.7 (Debian 12) through
-- vim.lsp.start_client and vim.lsp.buf_attach_client, one server for each folder.
if vim.g.loaded_vornexftp_lsp then
  return
end
vim.g.loaded_vornexftp_lsp = true

local clients = {}
local warned = false

local function start(buffer)
  if vim.g.vornex_no_lsp and vim.g.vornex_no_lsp ~= 0 then
    return
  end
  local program = vim.g.vornex_vxls or "vxls"
  if vim.fn.executable(program) ~= 1 then
    if not warned then
      warned = true
      vim.notify("vornexftp: the language server " .. program .. " is not installed",
                 vim.log.levels.WARN)
    end
    return
  end
  local name = vim.api.nvim_buf_get_name(buffer)
  local root = name ~= "" and vim.fn.fnamemodify(name, ":p:h") or vim.fn.getcwd()
  local config = { name = "vxls", cmd = { program }, root_dir = root }
  if vim.lsp.start then
    vim.lsp.start(config, { bufnr = buffer })
    return
  end
  local id = clients[root]
  local client = id and vim.lsp.get_client_by_id(id)
  if not client or client.is_stopped() then
    id = vim.lsp.start_client(config)
    clients[root] = id
  end
  if id then
    vim.lsp.buf_attach_client(buffer, id)
  end
end

vim.api.nvim_create_autocmd("FileType", {
  group = vim.api.nvim_create_augroup("vornexftp_lsp", { clear = true }),
  pattern = "vornexftp",
  callback = function(args)
    start(args.buf)
  end,
})
