/*
 * Puts the two kinds of ZIP entry encryption behind one interface and picks between them from the
 * entry's fields. An object serves one entry in one direction: MakeHeader or CheckHeader comes
 * first and prepares the keys, then the data passes through, then the trailer is made or checked.
 * Both ciphers carry state from byte to byte, so data must be given once and in stream order.
 */
#include "ZipEntryCipher.h"

#include "ZipAes.h"

#include <algorithm>
#include <array>
#include <string>

namespace vst {
namespace {

// Traditional PKWARE encryption: a 12-byte header whose last byte checks the password,
// and nothing behind the data.
class TraditionalEntryCipher final : public EntryCipher {
public:
    TraditionalEntryCipher(std::string_view password, std::uint8_t checkByte)
        : cipher_(password), checkByte_(checkByte) {}

    std::size_t HeaderSize() const override { return kEncryptionHeaderSize; }
    std::size_t TrailerSize() const override { return 0; }
    bool HeaderNeedsCrc() const override { return true; }

    std::vector<std::uint8_t> MakeHeader(std::uint32_t crc,
                                         const RandomByteSource& random) override {
        const auto header = cipher_.MakeHeader(crc, random);
        return {header.begin(), header.end()};
    }
    bool CheckHeader(std::span<const std::uint8_t> header) override {
        std::array<std::uint8_t, kEncryptionHeaderSize> plain{};
        // The length is checked first because the copy below goes into a fixed array.
        if (header.size() != plain.size())
            return false;
        std::copy(header.begin(), header.end(), plain.begin());
        // Decrypting the header also moves the keys on to where the first data byte needs them. A
        // second check therefore needs a new object, as ZipEntryReader::TryPassword makes for each
        // password.
        cipher_.Decrypt(plain.data(), plain.size());
        // One byte is compared, so about one wrong password in 256 passes; the CRC-32 of the data
        // has to show it later.
        return plain.back() == checkByte_;
    }

    void Encrypt(std::uint8_t* data, std::size_t size) override { cipher_.Encrypt(data, size); }
    void Decrypt(std::uint8_t* data, std::size_t size) override { cipher_.Decrypt(data, size); }
    void Authenticate(const std::uint8_t*, std::size_t) override {}

    std::vector<std::uint8_t> MakeTrailer() override { return {}; }
    bool CheckTrailer(std::span<const std::uint8_t> trailer) override { return trailer.empty(); }

private:
    TraditionalCipher cipher_;
    std::uint8_t checkByte_;
};

// WinZip AES: salt and password verifier ahead of the data, AES-CTR over it, and the
// HMAC-SHA1 authentication code of the ciphertext behind it.
class AesEntryCipher final : public EntryCipher {
public:
    // The password is copied because the keys are derived only once the header's salt is there.
    AesEntryCipher(std::string_view password, std::uint8_t strength)
        : password_(password), strength_(strength) {}

    // The salt grows with the strength: AES-256 has 16 bytes of salt and a 2-byte verifier, 18 in
    // all.
    std::size_t HeaderSize() const override { return AesSaltSize(strength_) + kAesVerifierSize; }
    std::size_t TrailerSize() const override { return kAesMacSize; }
    bool HeaderNeedsCrc() const override { return false; }

    std::vector<std::uint8_t> MakeHeader(std::uint32_t, const RandomByteSource& random) override {
        AesEntryStart start = StartAesEntry(password_, random, strength_);
        // The cipher belongs to the salt in this header, so the two must be used together.
        cipher_ = std::move(start.Cipher);
        return std::move(start.Header);
    }
    bool CheckHeader(std::span<const std::uint8_t> header) override {
        const std::size_t saltSize = AesSaltSize(strength_);
        // The exact length keeps both the salt and the verifier comparison below within the
        // header.
        if (header.size() != saltSize + kAesVerifierSize)
            return false;
        const AesKeys keys = DeriveAesKeys(password_, header.first(saltSize), strength_);
        // The verifier is two bytes, so about one wrong password in 65536 passes; the
        // authentication code behind the data settles it.
        if (!std::equal(keys.Verifier.begin(), keys.Verifier.end(), header.begin() + saltSize))
            return false;
        // Until here, or until MakeHeader, cipher_ is null, and the data and trailer methods must
        // not be called.
        cipher_ = std::make_unique<AesCipher>(keys);
        return true;
    }

    void Encrypt(std::uint8_t* data, std::size_t size) override { cipher_->Encrypt(data, size); }
    void Decrypt(std::uint8_t* data, std::size_t size) override { cipher_->Decrypt(data, size); }
    // Takes ciphertext that was not decrypted, such as the rest when inflating stops early; the
    // code would not match without it.
    void Authenticate(const std::uint8_t* data, std::size_t size) override {
        cipher_->Authenticate(data, size);
    }

    std::vector<std::uint8_t> MakeTrailer() override {
        const auto mac = cipher_->Mac();
        return {mac.begin(), mac.end()};
    }
    bool CheckTrailer(std::span<const std::uint8_t> trailer) override {
        return SameAesMac(cipher_->Mac(), trailer);
    }

private:
    std::string password_;
    std::uint8_t strength_;
    std::unique_ptr<AesCipher> cipher_;
};

} // namespace

std::unique_ptr<EntryCipher> MakeEntryCipher(const TDirItem& item, std::string_view password) {
    // AES is tested first, by the method alone. An unreadable field ends in nullptr here and does
    // not fall through to the traditional cipher, which would misread the data.
    if (item.UsesAes()) {
        const std::optional<AesExtraField> field = item.AesField();
        if (!field || !IsReadableAesField(*field))
            return nullptr;
        return std::make_unique<AesEntryCipher>(password, field->Strength);
    }
    if (!item.IsEncrypted())
        return nullptr;
    // With a data descriptor the CRC-32 was not known in time: the check byte is the time's.
    const std::uint8_t checkByte = item.Record.Flags & kFlagDataDescriptor
                                       ? static_cast<std::uint8_t>(item.Record.ModTime >> 8)
                                       : static_cast<std::uint8_t>(item.Record.Crc32 >> 24);
    return std::make_unique<TraditionalEntryCipher>(password, checkByte);
}

} // namespace vst
