-- wrk script for scripts/server_load.sh: 80 % top-50 listings as the game asks for them (without
-- traces), 20 % whole-record writes of the load account's records (each thread rewrites its own
-- 200 ids).
local token = os.getenv("WT_TOKEN")
local template = io.open(os.getenv("WT_RECORD")):read("*a")
local threads = 0

function setup(thread)
  thread:set("tid", threads)
  threads = threads + 1
end

function init()
  counter = 0
  headers = {["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/json"}
end

function request()
  counter = counter + 1
  if counter % 5 == 0 then
    local id = string.format("load%d_%d", tid, (counter / 5) % 200)
    local body = template:gsub("RECORD_ID", id):gsub("\"score\":1", "\"score\":" .. (counter % 100000))
    return wrk.format("PUT", "/v1/tree/ranking0/" .. id, headers, body)
  end
  return wrk.format("GET", "/v1/tree/ranking0?orderBy=score&limitToLast=50&omit=trace", headers)
end

function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("requests %d, non-2xx %d, socket errors %d\n", summary.requests,
                         e.status, e.connect + e.read + e.write + e.timeout))
  io.write(string.format("p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", latency:percentile(50) / 1000,
                         latency:percentile(99) / 1000, latency.max / 1000))
end
