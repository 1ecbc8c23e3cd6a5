#pragma once

// The server-side scripts of the Redis cloud store, apart so that tests can run them directly.
namespace redisscripts {

// KEYS: kv, ver, dev, meta. ARGV: writer ("device/session"), seq, max keys, max bytes, channel,
// cloud id for a new cloud, then per write the key, the encoded value and the key's version the
// writer last read. One version for the whole commit; a commit whose sequence number the server
// has seen from this session is not applied again (one record per device, so that sessions do
// not pile up). A write that meets a newer value its writer had not read keeps the merge of the
// two (numbers the larger, flags true, a value over a removal, a number or flag over a text,
// texts the larger), so that devices writing at once never lose the better value; when that is
// the value held, the write is dropped. Writes that would grow the store past a limit are
// refused. Returns status, version, cloud id, why writes were refused, the number of refused
// writes, then key and held value for each refused write and for each write dropped for a
// newer value. The change channel hears "VERSION ID WLEN:WRITER COUNT" and, for each write
// made, " KLEN:KEYVLEN:VALUE" (only "VERSION" when the writes pass 4 KiB).
inline constexpr const char* commit = R"lua(
local kv, ver, dev, meta = KEYS[1], KEYS[2], KEYS[3], KEYS[4]
local writer, seq = ARGV[1], tonumber(ARGV[2])
local maxKeys, maxBytes = tonumber(ARGV[3]), tonumber(ARGV[4])
redis.call('HSETNX', meta, 'id', ARGV[6])
local id = redis.call('HGET', meta, 'id')
local counter = tonumber(redis.call('HGET', meta, 'counter') or '0')
local device, session = string.match(writer, '^([^/]*)/(.*)$')
local last = redis.call('HGET', meta, 'seq:' .. device)
if last then
  local s, n = string.match(last, '^(.*):(%d+)$')
  if s == session and seq <= tonumber(n) then return {'dup', counter, id, '', 0} end
end
if counter >= 9007199254740991 then return redis.error_reply('ERR the change counter is exhausted') end
local function size(k, e)
  if not e then return nil end
  local t = string.sub(e, 1, 1)
  if t == '0' then return nil end
  if t == 's' then return #k + #e - 2 end
  if t == 'b' then return #k + 1 end
  return #k + 8
end
local function before(a, b)  -- byte order, whatever the server's locale
  local n = math.min(#a, #b)
  for i = 1, n do
    local x, y = string.byte(a, i), string.byte(b, i)
    if x ~= y then return x < y end
  end
  return #a < #b
end
local function less(a, b)  -- two encoded integers, exactly
  local x, y = string.sub(a, 3), string.sub(b, 3)
  local nx, ny = string.sub(x, 1, 1) == '-', string.sub(y, 1, 1) == '-'
  if nx ~= ny then return nx end
  if nx then x, y = string.sub(y, 2), string.sub(x, 2) end
  if #x ~= #y then return #x < #y end
  return x < y
end
local rank = {d = 0, l = 1, b = 2}
local function merged(mine, theirs)
  if not theirs or theirs == '0:' then return mine end
  if string.sub(theirs, 2, 2) ~= ':' or not string.find('dlbs', string.sub(theirs, 1, 1), 1, true) then return mine end
  if mine == '0:' then return theirs end
  local a, b = string.sub(mine, 1, 1), string.sub(theirs, 1, 1)
  if (a == 's') ~= (b == 's') then if a == 's' then return theirs end return mine end
  if a == 's' then if before(mine, theirs) then return theirs end return mine end
  if a == 'b' and b == 'b' then if mine == 'b:1' or theirs == 'b:1' then return 'b:1' end return mine end
  if a == 'l' and b == 'l' then
    if less(mine, theirs) then return theirs end
    return mine
  end
  local x, y = tonumber(string.sub(mine, 3)) or 0, tonumber(string.sub(theirs, 3)) or 0
  if x ~= y then if x < y then return theirs end return mine end
  if (rank[b] or 3) < (rank[a] or 3) then return theirs end
  return mine
end
local keys = tonumber(redis.call('HGET', meta, 'keys') or '0')
local bytes = tonumber(redis.call('HGET', meta, 'bytes') or '0')
local n = math.floor((#ARGV - 6) / 3)
local old = {}
local kept = {}  -- writes dropped for a newer value: key, value held
local ks, es = {}, {}
for i = 1, n do
  local k, e, seen = ARGV[4 + 3 * i], ARGV[5 + 3 * i], tonumber(ARGV[6 + 3 * i]) or 0
  local o = redis.call('HGET', kv, k)
  if o and e ~= o and tonumber(redis.call('ZSCORE', ver, k) or '0') > seen and redis.call('HGET', dev, k) ~= writer
     and merged(e, o) == o then
    table.insert(kept, k)
    table.insert(kept, o)
  else
    table.insert(ks, k)
    table.insert(es, e)
    old[#ks] = o
  end
end
n = #ks
local nk, nb = keys, bytes
for i = 1, n do
  local k, e = ks[i], es[i]
  local o = old[i]
  local os, ns = size(k, o), size(k, e)
  if os then nk = nk - 1; nb = nb - os end
  if ns then nk = nk + 1; nb = nb + ns end
end
local why = ''
if nk > maxKeys and nk > keys then why = 'keys' elseif nb > maxBytes and nb > bytes then why = 'values' end
local version = counter + 1
local out = {'ok', version, id, why, 0}
local applied = 0
local written = {}  -- key, value of every write made
for i = 1, n do
  local k, e = ks[i], es[i]
  local os, ns = size(k, old[i]), size(k, e)
  if why ~= '' and ns and (not os or ns > os) then
    table.insert(out, k)
    table.insert(out, old[i] or '')
    out[5] = out[5] + 1
  else
    if os then keys = keys - 1; bytes = bytes - os end
    if ns then keys = keys + 1; bytes = bytes + ns end
    redis.call('HSET', kv, k, e)
    redis.call('ZADD', ver, version, k)
    redis.call('HSET', dev, k, writer)
    applied = applied + 1
    table.insert(written, k)
    table.insert(written, e)
  end
end
redis.call('HSET', meta, 'seq:' .. device, session .. ':' .. seq)
if applied > 0 then
  redis.call('HSET', meta, 'counter', version, 'keys', keys, 'bytes', bytes)
  -- The notice carries a small commit whole, so that a device that has read every version before
  -- it needs no catch-up: version, id, writer, count, then each written key and value with
  -- its length. A large one carries only its version.
  local notice = {string.format('%.17g', version), ' ', id, ' ', #writer, ':', writer, ' ', applied}
  local total = 0
  for i = 1, #written, 2 do
    local k, e = written[i], written[i + 1]
    table.insert(notice, ' ' .. #k .. ':' .. k .. #e .. ':' .. e)
    total = total + #k + #e
  end
  if total > 4096 then notice = {string.format('%.17g', version)} end
  redis.call('PUBLISH', ARGV[5], table.concat(notice))
else
  out[2] = counter
end
for i = 1, #kept do table.insert(out, kept[i]) end
return out
)lua";

// KEYS: kv, ver, dev, meta. ARGV: the last version seen, cloud id for a new cloud. Returns the
// cloud id, the counter, then key, version, writer and encoded value of every newer change.
inline constexpr const char* catchUp = R"lua(
local kv, ver, dev, meta = KEYS[1], KEYS[2], KEYS[3], KEYS[4]
redis.call('HSETNX', meta, 'id', ARGV[2])
local out = {redis.call('HGET', meta, 'id'), redis.call('HGET', meta, 'counter') or '0'}
local rows = redis.call('ZRANGEBYSCORE', ver, '(' .. ARGV[1], '+inf', 'WITHSCORES')
for i = 1, #rows, 2 do
  local k = rows[i]
  table.insert(out, k)
  table.insert(out, rows[i + 1])
  table.insert(out, redis.call('HGET', dev, k) or '')
  table.insert(out, redis.call('HGET', kv, k) or '')
end
return out
)lua";

} // namespace redisscripts
