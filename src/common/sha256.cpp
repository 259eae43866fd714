/*
 * Streams bytes through 64-byte blocks: update buffers a partial block in m_block, counting it in
 * m_filled, and hands each full block to compress, which folds it into the eight-word m_state,
 * while m_length counts every byte added. finish pads through update itself, so the same buffering
 * applies, then writes m_state out big-endian.
 */
#include "common/sha256.h"

#include <bit>
#include <cstring>

namespace pagora {

namespace {

// One constant per round, added in round i of compress.
constexpr std::array<std::uint32_t, 64> kRounds = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Reads four bytes most significant first: {1, 2, 3, 4} gives 0x01020304.
std::uint32_t big_endian_word(const std::uint8_t* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

}  // namespace

// Every hash starts from this fixed eight-word state.
Sha256::Sha256()
    : m_state{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19} {}

void Sha256::compress(const std::uint8_t* block) {
    std::array<std::uint32_t, 64> w;
    // The first 16 schedule words are the block itself; each later word mixes four earlier ones,
    // all additions wrapping mod 2^32.
    for (std::size_t i = 0; i < 16; ++i) w[i] = big_endian_word(block + 4 * i);
    for (std::size_t i = 16; i < 64; ++i) {
        const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // Works on copies so the block's result is added to m_state at the end rather than written
    // over it.
    auto [a, b, c, d, e, f, g, h] = m_state;
    for (std::size_t i = 0; i < 64; ++i) {
        const std::uint32_t s1 = std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25);
        const std::uint32_t choice = (e & f) ^ (~e & g);
        const std::uint32_t t1 = h + s1 + choice + kRounds[i] + w[i];
        const std::uint32_t s0 = std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22);
        const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const std::uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    const std::uint32_t result[] = {a, b, c, d, e, f, g, h};
    for (std::size_t i = 0; i < 8; ++i) m_state[i] += result[i];
}

void Sha256::update(std::span<const std::uint8_t> bytes) {
    m_length += bytes.size();
    std::size_t at = 0;
    // Tops up a partly filled block first; if the input cannot fill it, everything stays buffered
    // and the call returns.
    if (m_filled > 0) {
        const std::size_t take = std::min(bytes.size(), m_block.size() - m_filled);
        std::memcpy(m_block.data() + m_filled, bytes.data(), take);
        m_filled += take;
        at = take;
        if (m_filled < m_block.size()) return;
        compress(m_block.data());
        m_filled = 0;
    }
    // Full blocks are compressed straight from the input without copying; only a tail under 64
    // bytes is buffered.
    for (; at + 64 <= bytes.size(); at += 64) compress(bytes.data() + at);
    std::memcpy(m_block.data(), bytes.data() + at, bytes.size() - at);
    m_filled = bytes.size() - at;
}

std::array<std::uint8_t, 32> Sha256::finish() {
    // The bit count is taken before padding, because update also adds the padding bytes to
    // m_length.
    const std::uint64_t bits = m_length * 8;
    const std::uint8_t marker = 0x80;
    // The marker and zeros up to 56 buffered bytes leave room for the 8-byte length, so a 55-byte
    // message fits one block and a 56-byte one needs two.
    update({&marker, 1});
    const std::uint8_t zero = 0;
    while (m_filled != 56) update({&zero, 1});
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    update(length);
    std::array<std::uint8_t, 32> digest;
    for (std::size_t i = 0; i < 8; ++i) {
        for (std::size_t b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<std::uint8_t>(m_state[i] >> (24 - 8 * b));
    }
    return digest;
}

std::string Sha256::finish_hex() {
    constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t byte : finish()) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.finish_hex();
}

}  // namespace pagora
