#pragma once

// The server-side scripts of the Redis cloud store, apart so that tests can run them directly.
namespace redisscripts {

// KEYS: kv, ver, dev, meta. ARGV: writer ("device/session"), seq, max keys, max bytes, channel,
// cloud id for a new cloud, then key and encoded value pairs. One version for the whole commit; a
// commit whose sequence number the server has seen from this session is not applied again (one
// record per device, so that sessions do not pile up). Writes that would
// grow the store past a limit are refused and returned with what the server holds for them.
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
  if s == session and seq <= tonumber(n) then return {'dup', counter, id, ''} end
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
local keys = tonumber(redis.call('HGET', meta, 'keys') or '0')
local bytes = tonumber(redis.call('HGET', meta, 'bytes') or '0')
local n = (#ARGV - 6) / 2
local old = {}
local nk, nb = keys, bytes
for i = 1, n do
  local k, e = ARGV[5 + 2 * i], ARGV[6 + 2 * i]
  local o = redis.call('HGET', kv, k)
  old[i] = o
  local os, ns = size(k, o), size(k, e)
  if os then nk = nk - 1; nb = nb - os end
  if ns then nk = nk + 1; nb = nb + ns end
end
local why = ''
if nk > maxKeys and nk > keys then why = 'keys' elseif nb > maxBytes and nb > bytes then why = 'values' end
local version = counter + 1
local out = {'ok', version, id, why}
local applied = 0
for i = 1, n do
  local k, e = ARGV[5 + 2 * i], ARGV[6 + 2 * i]
  local os, ns = size(k, old[i]), size(k, e)
  if why ~= '' and ns and (not os or ns > os) then
    table.insert(out, k)
    table.insert(out, old[i] or '')
  else
    if os then keys = keys - 1; bytes = bytes - os end
    if ns then keys = keys + 1; bytes = bytes + ns end
    redis.call('HSET', kv, k, e)
    redis.call('ZADD', ver, version, k)
    redis.call('HSET', dev, k, writer)
    applied = applied + 1
  end
end
redis.call('HSET', meta, 'seq:' .. device, session .. ':' .. seq)
if applied > 0 then
  redis.call('HSET', meta, 'counter', version, 'keys', keys, 'bytes', bytes)
  redis.call('PUBLISH', ARGV[5], version)
else
  out[2] = counter
end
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
