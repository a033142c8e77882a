/*
 * Converts a UserProxyConfig to the binary connection record and back. Encoding appends the fields
 * in order; decoding consumes them from the front of a view, so both must keep the same order.
 * Nothing is read from or written to the registry here.
 */
#include "os/proxy_config.hpp"

#include <cstring>

namespace tolva::os {
namespace {

void put_word(std::string& out, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
}

bool take_word(std::string_view& in, std::uint32_t& word) {
  if (in.size() < 4) return false;
  word = 0;
  // Going through unsigned char keeps a byte of 0x80 or more from sign-extending into the higher
  // bits.
  for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

bool take_text(std::string_view& in, std::string& text) {
  std::uint32_t length = 0;
  // By now the length word is consumed, so the comparison is with the bytes that remain.
  if (!take_word(in, length) || length > in.size()) return false;
  text.assign(in.substr(0, length));
  in.remove_prefix(length);
  return true;
}

}  // namespace

std::string encode_connection_settings(const UserProxyConfig& config) {
  std::uint32_t flags = kConnectionDirect;
  // A proxy with detection on gives 0x1 | 0x2 | 0x8 = 0xB.
  if (!config.proxy.empty()) flags |= kConnectionProxy;
  if (!config.script_url.empty()) flags |= kConnectionScript;
  if (config.auto_detect) flags |= kConnectionAutoDetect;
  std::string out;
  put_word(out, kConnectionSettingsVersion);
  put_word(out, 1);
  put_word(out, flags);
  for (const std::string* text : {&config.proxy, &config.bypass, &config.script_url}) {
    put_word(out, static_cast<std::uint32_t>(text->size()));
    out += *text;
  }
  // What Windows keeps after the three texts (the last detected script, and
  // when): nothing here.
  out.append(32, '\0');
  return out;
}

UserProxyConfig decode_connection_settings(std::string_view record) {
  UserProxyConfig config;
  std::uint32_t version = 0;
  std::uint32_t counter = 0;
  std::uint32_t flags = 0;
  if (!take_word(record, version) || version != kConnectionSettingsVersion || !take_word(record, counter) ||
      !take_word(record, flags)) {
    return config;
  }
  std::string proxy;
  std::string bypass;
  std::string script;
  // Reading into locals first means a truncated record yields the defaults, not half a
  // configuration.
  if (!take_text(record, proxy) || !take_text(record, bypass) || !take_text(record, script)) return config;
  config.auto_detect = (flags & kConnectionAutoDetect) != 0;
  // A text whose flag is clear is dropped, even if the record holds one.
  if ((flags & kConnectionProxy) != 0) {
    config.proxy = std::move(proxy);
    config.bypass = std::move(bypass);
  }
  if ((flags & kConnectionScript) != 0) config.script_url = std::move(script);
  return config;
}

}  // namespace tolva::os
