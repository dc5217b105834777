#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::pg {

// A password that is never kept as plain text: its bytes are held XOR-ed with a key of the
// same length, and the plain text is written out only where a connection is being made (into
// a buffer the caller wipes with wipe() as soon as libpq has taken it).
class Password {
  public:
    Password() = default;
    // Encodes a plain password with a random key (tests, tools).
    Password(std::string_view plain);  // NOLINT: implicit, as a plain text setting
    Password(const char* plain) : Password(std::string_view(plain)) {}         // NOLINT
    Password(const std::string& plain) : Password(std::string_view(plain)) {}  // NOLINT
    // Takes a password already encoded: plain[i] = encoded[i] ^ key[i]. Both are copied.
    static Password fromEncoded(const unsigned char* encoded, const unsigned char* key,
                                std::size_t size);

    Password(const Password&) = default;
    Password& operator=(const Password&) = default;
    Password(Password&& other) noexcept;
    Password& operator=(Password&& other) noexcept;
    ~Password();

    bool empty() const { return encoded_.empty(); }
    std::size_t size() const { return encoded_.size(); }
    void clear();

    // Writes the plain text into out (replacing its content, with no copy left elsewhere).
    void revealInto(std::string& out) const;

    // Same plain text (compared byte by byte, never decoded as a whole).
    bool operator==(const Password& other) const;

  private:
    std::vector<unsigned char> encoded_;
    std::vector<unsigned char> key_;
};

// Overwrites the bytes of text in a way the compiler does not leave out, then empties it.
void wipe(std::string& text);

}  // namespace vantrel::pg
