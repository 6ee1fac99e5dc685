#pragma once
// Two ends for the save's writers, fed the same calls: JsonText writes
// compact JSON text as the JSON library's dump would (keys must come in
// byte order, each once), JsonTree builds the library's document. The save
// file goes through JsonText, which makes no node per value; JsonTree gives
// the document form the copy and paste settings and the tests read.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

class JsonText {
 public:
  std::string text;

  void beginArray() { open('['); }
  void endArray() { close(']'); }
  void beginObject() { open('{'); }
  void endObject() { close('}'); }
  void key(std::string_view k) {
    value(k);
    text += ':';
    fresh = true;
  }
  void null() { atom("null"); }
  void value(bool b) { atom(b ? "true" : "false"); }
  void value(std::string_view s) {
    separate();
    quoted(s);
    fresh = false;
  }
  void value(const char* s) { value(std::string_view(s)); }
  void value(const std::string& s) { value(std::string_view(s)); }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  void value(T n) {
    if constexpr (std::is_signed_v<T>)
      number(int64_t(n));
    else
      number(uint64_t(n));
  }

 private:
  bool fresh = true;  // nothing written yet at this level: no comma before the next value

  void separate() {
    if (!fresh) text += ',';
  }
  void open(char c) {
    separate();
    text += c;
    fresh = true;
  }
  void close(char c) {
    text += c;
    fresh = false;
  }
  void atom(std::string_view s) {
    separate();
    text += s;
    fresh = false;
  }
  void number(int64_t n);
  void number(uint64_t n);
  void quoted(std::string_view s);
};

class JsonTree {
 public:
  nlohmann::json root;

  void beginArray() { enter(nlohmann::json::array()); }
  void endArray() { open.pop_back(); }
  void beginObject() { enter(nlohmann::json::object()); }
  void endObject() { open.pop_back(); }
  void key(std::string_view k) { pending = k; }
  void null() { slot() = nullptr; }
  void value(bool b) { slot() = b; }
  void value(std::string_view s) { slot() = std::string(s); }
  void value(const char* s) { slot() = std::string(s); }
  void value(const std::string& s) { slot() = s; }
  template <std::integral T>
    requires(!std::same_as<T, bool>)
  void value(T n) {
    if constexpr (std::is_signed_v<T>)
      slot() = int64_t(n);
    else
      slot() = uint64_t(n);
  }

 private:
  // The containers being filled, innermost last. Only the innermost grows,
  // so the outer ones never move while it is open.
  std::vector<nlohmann::json*> open;
  std::string pending;

  nlohmann::json& slot();
  void enter(nlohmann::json container) {
    nlohmann::json& s = slot();
    s = std::move(container);
    open.push_back(&s);
  }
};

