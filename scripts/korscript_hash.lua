-- Hash statements: digests, hashes to curve points, HMACs and key derivations of heap
-- objects; tables are serialised into one byte string first, in sorted key order.

local ltype = luatype or type

-- The bytes a statement hashes: tables serialised, numbers by their text, natives as bytes.
local function bytes_of(v) return KOR.serialize(v) end

-- The hash named by the configuration, "sha256" unless a rule set another.
local function configured_hash() return HASH.new(CONF.hash or "sha256") end

-- Results go under fixed names, where the codec refuses a second one (store).
local ELEMENT = { kortype = "element" }

-- The number of elements of an array object, failing when it has none.
local function array_object(a)
  local arr = have(a)
  local count = ltype(arr) == "table" and isarray(arr) or 0
  KOR.assert(count > 0, "Object is not an array: " .. a)
  return arr
end

Doc("Hashes the object (tables serialised in sorted key order) with the hash CONF.hash names, "
  .. "sha256 unless a rule sets another.",
  "When I create the hash of 'message'", "hash")
When("create the hash of ''", function(s)
  local v = have(s)
  store("hash", configured_hash():process(bytes_of(v)), ELEMENT)
end)

Doc("Hashes the object with the hash named by the second argument, sha256 or sha512.",
  "When I create the hash of 'message' using 'sha512'", "hash")
When("create the hash of '' using ''", function(s, h)
  local v = have(s)
  local name = h:lower()
  local digest
  if name == "sha256" then
    digest = sha256(bytes_of(v))
  elseif name == "sha512" then
    digest = sha512(bytes_of(v))
  end
  KOR.assert(digest, "Invalid hash: " .. h)
  store("hash", digest, ELEMENT)
end)

-- The curve types that hash to points, by their global names in that letter case.
local point_types = { ECP = true, ECP2 = true }

Doc("Maps every element of the array to a point of the curve group named by the first argument, "
  .. "ECP or ECP2.",
  "When I create the hash to point 'ECP' of each object in 'names'", "hash_to_point")
When("create the hash to point '' of each object in ''", function(t, a)
  local class = point_types[t] and _G[t]
  KOR.assert(ltype(class) == "table" and ltype(class.hashtopoint) == "function",
    "Hash type " .. t .. " is invalid (no hashtopoint)")
  local arr = array_object(a)
  local points = deepmap(function(v) return class.hashtopoint(bytes_of(v)) end, arr)
  store("hash_to_point", points, { luatype = "table", kortype = "array" })
end)

Doc("Hashes every element of the array with SHA-256.",
  "When I create the hashes of each object in 'names'", "hashes")
When("create the hashes of each object in ''", function(a)
  local arr = array_object(a)
  local hashes = deepmap(function(v) return sha256(bytes_of(v)) end, arr)
  store("hashes", hashes, { luatype = "table", kortype = "array" })
end)

Doc("Computes the HMAC of the first object keyed by the second, with the configured hash.",
  "When I create the HMAC of 'message' with key 'secret'", "HMAC")
When("create the HMAC of '' with key ''", function(s, k)
  local v = have(s)
  local key = have(k)
  store("HMAC", configured_hash():hmac(bytes_of(key), bytes_of(v)), ELEMENT)
end)

Doc("Derives a key from the object with KDF2 over the configured hash (32 bytes with sha256).",
  "When I create the key derivation of 'secret'", "key_derivation")
When("create the key derivation of ''", function(s)
  local v = have(s)
  store("key_derivation", configured_hash():kdf2(bytes_of(v)), ELEMENT)
end)

Doc("Derives 32 bytes from the object with PBKDF2-HMAC-SHA512, 5000 rounds, the second object as "
  .. "salt.",
  "When I create the key derivation of 'secret' with password 'salt'", "key_derivation")
When("create the key derivation of '' with password ''", function(s, p)
  local v = have(s)
  local salt = have(p)
  local derived = HASH.new("sha512"):pbkdf2(bytes_of(v), bytes_of(salt), 5000, 32)
  store("key_derivation", derived, ELEMENT)
end)

return true
