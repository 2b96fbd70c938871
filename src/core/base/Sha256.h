#pragma once

#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace caldrix {

// SHA-256 over bytes fed in any number of pieces.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256 &&) noexcept;
    Sha256 &operator=(Sha256 &&) noexcept;

    void update(std::string_view bytes);
    // 64 lower-case hexadecimal digits of the bytes so far; more may follow.
    std::string hexDigest() const;

private:
    struct Free {
        void operator()(evp_md_ctx_st *context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_context;
};

// The lower-case hexadecimal SHA-256 of bytes.
std::string sha256Hex(std::string_view bytes);

} // namespace caldrix
