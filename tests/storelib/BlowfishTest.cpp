// Blowfish: the published 16-round vectors through the same code with the round count as a
// parameter, then the exported 20-round CBC function.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "storelib/include/OrvaneAPI.h"
#include "storelib/src/Blowfish.h"
#include "tests/storelib/StoreTestSupport.h"

using namespace storetest;
using orvane::storelib::BlowfishCipher;

namespace {

// 20 rounds, key "password", IV 00..07, "Content-Type: text/plain" (24 bytes).
const char* const kPinnedCipherText = "FAA7EC07C3E40E5604B414ED8E68621F56ED655D362C686E";

// The result points into the string's own storage, so it must not be used after the string is gone
// or changed. A temporary string lasts until the end of the full expression that calls this.
const unsigned char* U(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Runs one block through a cipher keyed anew for this call, with no chaining. The block must hold
// eight bytes, as the cipher is given no length for it.
std::string Ecb16(const std::string& key, const std::string& block, bool encrypt) {
  BlowfishCipher cipher(orvane::storelib::kStandardRounds, U(key), key.size());
  unsigned char out[8];
  if (encrypt)
    cipher.EncryptBlock(U(block), out);
  else
    cipher.DecryptBlock(U(block), out);
  return std::string(reinterpret_cast<char*>(out), 8);
}

// Eric Young's test vectors for the standard cipher: key, clear, cipher.
TEST(Blowfish16, EcbVectors) {
  const char* vectors[][3] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
      {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
      {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
      {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
      {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
      {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
      {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
      {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
      {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
      {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
      {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
      {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
      {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
      {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
      {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
      {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
      {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
      {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
      {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
      {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
      {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
      {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
      {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
      {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
      {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
      {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
      {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
      {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
      {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
  };
  // Each row is checked in both directions: the clear block must encrypt to the third column, and
  // that column must decrypt back to the second.
  for (const auto& v : vectors) {
    SCOPED_TRACE(v[0]);
    EXPECT_EQ(ToHex(Ecb16(Hex(v[0]), Hex(v[1]), true)), v[2]);
    EXPECT_EQ(ToHex(Ecb16(Hex(v[0]), Hex(v[2]), false)), v[1]);
  }
}

TEST(Blowfish16, VariableKeyLengthVectors) {
  // One 24-byte key serves all the cases: case n uses its first n bytes on the same clear block,
  // so only the key length changes the result. The answer for n bytes is at index n - 1, as
  // lengths start at one.
  const std::string key = Hex("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
  const char* expected[] = {
      "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
      "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
      "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
      "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
      "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
      "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
  };
  for (std::size_t n = 1; n <= 24; ++n)
    EXPECT_EQ(ToHex(Ecb16(key.substr(0, n), Hex("FEDCBA9876543210"), true)), expected[n - 1]) << n;
}

TEST(Blowfish16, CbcVector) {
  const std::string key = Hex("0123456789ABCDEFF0E1D2C3B4A59687");
  const std::string iv = Hex("FEDCBA9876543210");
  // 29 bytes leave a last block of five, which is filled with three zero bytes to reach 32. The
  // text itself ends in a zero byte, so the padding cannot be told from the data by looking at it.
  const std::string data = Hex("37363534333231204E6F77206973207468652074696D6520666F722000");
  ASSERT_EQ(data.size(), 29u);
  BlowfishCipher cipher(orvane::storelib::kStandardRounds, U(key), key.size());
  unsigned char out[32];
  orvane::storelib::CbcEncrypt(cipher, U(iv), U(data), data.size(), out);
  const std::string cipherText(reinterpret_cast<char*>(out), 32);
  EXPECT_EQ(ToHex(cipherText), "6B77B4D63006DEE605B156E27403979358DEB9E7154616D959F1652BD5FF92CC");
  unsigned char back[32];
  orvane::storelib::CbcDecrypt(cipher, U(iv), out, 32, back);
  // Decryption returns whole blocks with the zero padding still there. A caller who needs the
  // exact text has to keep its length elsewhere.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 32), data + std::string(3, '\0'));
}

// The exported function. Returns "<0>" when the call fails (and checks nothing was written).
struct Crypt {
  // The member order matters, because the tests fill this as an aggregate: Crypt{key, iv} leaves
  // makeIv false.
  std::string key;
  // Used for input and output: Run passes a pointer to these bytes, and a call that makes an IV
  // writes the new one here. Without makeIv the same object can encrypt and then decrypt with an
  // unchanged IV.
  std::string iv = std::string(8, '\x5A');
  bool makeIv = false;

  // The caller gives the output size, as the exported function takes none. The buffer starts as
  // 0xEE throughout with one byte more than that size, so the same filling shows both a write past
  // the end and any write made by a call that fails.
  std::string Run(const std::string& data, bool encrypt, std::size_t outSize) {
    std::vector<unsigned char> out(outSize + 1, 0xEE);
    unsigned char* o = out.data();
    unsigned char* i = reinterpret_cast<unsigned char*>(iv.data());
    // A copy taken before the call, since a failed call must leave the caller's IV as it was too.
    std::string before = iv;
    int rc = BlowfishCryptCBC(U(key), static_cast<std::int32_t>(key.size()), &i, makeIv ? 1 : 0,
                              U(data), static_cast<std::int32_t>(data.size()), &o, encrypt ? 1 : 0);
    EXPECT_EQ(out[outSize], 0xEE) << "wrote past the output size";
    if (rc == 0) {
      EXPECT_EQ(out, std::vector<unsigned char>(outSize + 1, 0xEE));
      EXPECT_EQ(iv, before);
      return "<0>";
    }
    return std::string(reinterpret_cast<char*>(out.data()), outSize);
  }
  // The output is the input rounded up to whole blocks: 13 bytes give (13 + 7) / 8 * 8 = 16, and
  // no bytes give none.
  std::string Encrypt(const std::string& data) { return Run(data, true, (data.size() + 7) / 8 * 8); }
  // Decryption gives as many bytes as it is handed, even when that is no multiple of eight.
  std::string Decrypt(const std::string& data) { return Run(data, false, data.size()); }
};

TEST(BlowfishCryptCBC, RoundTripsEveryLengthUpTo40) {
  Crypt c{"correct horse"};
  c.makeIv = true;
  for (std::size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE(n);
    std::string data;
    // The cast keeps the low byte of each value. None of the first 40 is zero, so the zeros
    // expected at the end can come from the padding alone.
    for (std::size_t i = 0; i < n; ++i) data.push_back(static_cast<char>(i * 37 + 1));
    std::string encrypted = c.Encrypt(data);
    ASSERT_EQ(encrypted.size(), (n + 7) / 8 * 8);
    // A second object with the IV just made, because asking for a new IV while decrypting is
    // refused. It also shows that the key and the IV are all that decryption needs besides the
    // ciphertext.
    Crypt d{c.key, c.iv};
    std::string padded = data + std::string(encrypted.size() - n, '\0');
    EXPECT_EQ(d.Decrypt(encrypted), padded);
  }
}

TEST(BlowfishCryptCBC, ThirteenBytes) {
  Crypt c{"secret"};
  // 13 bytes fill one block and five bytes of a second. The object keeps its fixed IV, so it can
  // decrypt its own output.
  const std::string data = "Hello, world!";
  std::string encrypted = c.Encrypt(data);
  ASSERT_EQ(encrypted.size(), 16u);
  EXPECT_EQ(c.Decrypt(encrypted), data + std::string(3, '\0'));
  // Only the first 13 ciphertext bytes: the first block comes back, the rest means nothing.
  EXPECT_EQ(c.Decrypt(encrypted.substr(0, 13)).substr(0, 8), data.substr(0, 8));
}

TEST(BlowfishCryptCBC, KeyRules) {
  const std::string data = "sixteen byte txt";
  std::string longKey;
  // The bytes run from 1 to 100, all different, so a cut at another place or a byte taken from the
  // wrong place changes the key.
  for (int i = 0; i < 100; ++i) longKey.push_back(static_cast<char>(i + 1));
  // 88 bytes are 22 subkey words of four bytes, and what follows them has no effect.
  EXPECT_EQ(Crypt{longKey}.Encrypt(data), Crypt{longKey.substr(0, 88)}.Encrypt(data));
  // The 88th byte still counts. With 87 bytes the key starts again there, so that place holds 1
  // instead of 88.
  EXPECT_NE(Crypt{longKey.substr(0, 88)}.Encrypt(data), Crypt{longKey.substr(0, 87)}.Encrypt(data));

  // A short key is cycled through all 22 subkey words: "abc" acts as "abcabc..." of 88 bytes.
  std::string cycled;
  while (cycled.size() < 88) cycled += "abc";
  // The loop stops at 90 characters, hence the cut to 88. The cycle ends partway through the key,
  // on an 'a' after 29 whole copies.
  EXPECT_EQ(Crypt{"abc"}.Encrypt(data), Crypt{cycled.substr(0, 88)}.Encrypt(data));
  EXPECT_NE(Crypt{"abc"}.Encrypt(data), Crypt{"abd"}.Encrypt(data));

  // An empty key acts as one zero byte and reads nothing of the key buffer.
  EXPECT_EQ(Crypt{""}.Encrypt(data), Crypt{std::string(1, '\0')}.Encrypt(data));
}

TEST(BlowfishCryptCBC, TwentyRoundsDifferFromSixteen) {
  // The exported cipher is the 20-round variant, not the published one.
  const std::string key = "key", block = "8 bytes!";
  // Both ciphers get the same key and block, so the round count alone accounts for different
  // output.
  BlowfishCipher sixteen(orvane::storelib::kStandardRounds, U(key), key.size());
  BlowfishCipher twenty(orvane::storelib::kStoreRounds, U(key), key.size());
  unsigned char a[8], b[8], back[8];
  sixteen.EncryptBlock(U(block), a);
  twenty.EncryptBlock(U(block), b);
  EXPECT_NE(std::memcmp(a, b, 8), 0);
  twenty.DecryptBlock(b, back);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), 8), block);
  // The limit follows from the rounds: 20 rounds use 22 subkey words, and 22 * 4 = 88 bytes.
  EXPECT_EQ(twenty.MaxKeyLength(), 88u);
}

TEST(BlowfishCryptCBC, KnownAnswerKeepsStoredMessagesReadable) {
  // Pinned output: encrypted bodies already stored must go on decrypting after any change here.
  Crypt c{"password"};
  // The IV has to be fixed here, as a generated one would give different output each time.
  c.iv = Hex("0001020304050607");
  // 24 bytes are exactly three blocks, so the pinned text has 48 hex digits and no padding block
  // is added.
  std::string encrypted = c.Encrypt("Content-Type: text/plain");
  EXPECT_EQ(ToHex(encrypted), kPinnedCipherText);
}

TEST(BlowfishCryptCBC, KnownAnswersFromAnIndependentModel) {
  // Worked out apart from this library from the cipher's description: a key cut to 88 bytes with
  // a partial last block, an empty key, a short cycled key over two chained blocks.
  std::string key100;
  for (int i = 1; i <= 100; ++i) key100.push_back(static_cast<char>(i));
  struct Case {
    const char* name;
    // The key and the IV stand in the same order as in Crypt, which is built from them below.
    std::string key, iv, plain;
    const char* cipher;
  } cases[] = {
      {"100-byte key, 13 bytes", key100, Hex("F0E1D2C3B4A59687"), "Hello, world!",
       "4BC61D782329171B2E86F6F22C7992F2"},
      {"empty key", "", std::string(8, '\0'), "sixteen byte txt", "7F26ED8836CAA6317977A551C0D164EE"},
      {"three-byte key", "abc", Hex("0001020304050607"), "block-1!block-2!",
       "22BEB976CB8BF47B4E65F8E2D2A0D1BE"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Crypt c{k.key, k.iv};
    std::string encrypted = c.Encrypt(k.plain);
    EXPECT_EQ(ToHex(encrypted), k.cipher);
    // For the 13-byte text this adds three zero bytes; for the 16-byte texts it adds nothing,
    // since a full last block gets no padding.
    std::string padded = k.plain + std::string(encrypted.size() - k.plain.size(), '\0');
    EXPECT_EQ(c.Decrypt(encrypted), padded);
  }
}

TEST(BlowfishCryptCBC, TheIvIsTheChainingStartBlock) {
  Crypt c{"k"};
  c.iv = Hex("0102030405060708");
  const std::string data = "block-1!block-2!";
  std::string encrypted = c.Encrypt(data);
  // First block: E(P1 xor IV); second: E(P2 xor C1).
  BlowfishCipher cipher(orvane::storelib::kStoreRounds, U(c.key), c.key.size());
  unsigned char block[8], expect[8];
  // The operands of the XOR are widened to int, so the result is cast back to one byte before it
  // goes to the cipher.
  for (int i = 0; i < 8; ++i) block[i] = static_cast<unsigned char>(data[i] ^ c.iv[i]);
  cipher.EncryptBlock(block, expect);
  EXPECT_EQ(encrypted.substr(0, 8), std::string(reinterpret_cast<char*>(expect), 8));
  // The second block is mixed with the first eight bytes of ciphertext, not with the IV. The IV
  // reaches later blocks only through this chain.
  for (int i = 0; i < 8; ++i) block[i] = static_cast<unsigned char>(data[8 + i] ^ encrypted[i]);
  cipher.EncryptBlock(block, expect);
  EXPECT_EQ(encrypted.substr(8, 8), std::string(reinterpret_cast<char*>(expect), 8));

  // Another IV changes every block; the same IV gives equal first blocks for equal first blocks.
  Crypt other = c;
  // Differs from the other IV in one bit of the last byte. That is enough to change the first
  // cipher block, and through it the second.
  other.iv = Hex("0102030405060709");
  std::string changed = other.Encrypt(data);
  EXPECT_NE(changed.substr(0, 8), encrypted.substr(0, 8));
  EXPECT_NE(changed.substr(8, 8), encrypted.substr(8, 8));
  // The texts differ only after byte eight, and c still has its first IV, so the first block has
  // the same input in both.
  EXPECT_EQ(c.Encrypt("block-1!different").substr(0, 8), encrypted.substr(0, 8));
  // Decrypting with a wrong IV spoils only the first block.
  std::string wrong = other.Decrypt(encrypted);
  EXPECT_NE(wrong.substr(0, 8), data.substr(0, 8));
  // The second block is D(C2) xor C1, in which the IV has no part, so it comes back whole.
  EXPECT_EQ(wrong.substr(8), data.substr(8));
}

TEST(BlowfishCryptCBC, GeneratedIvsAreRandomOverTheFullByteRange) {
  Crypt c{"key"};
  c.makeIv = true;
  // Sets drop duplicates, so a repeated IV or ciphertext shows as a size below the number of
  // rounds.
  std::set<std::string> ivs, cipherTexts;
  std::set<unsigned char> bytes;
  for (int i = 0; i < 600; ++i) {
    // Each call overwrites c.iv, so it must be read before the next round. The key and text stay
    // the same, which leaves the IV as the only source of different ciphertexts.
    std::string encrypted = c.Encrypt("same plaintext");
    cipherTexts.insert(encrypted);
    ivs.insert(c.iv);
    for (unsigned char b : c.iv) bytes.insert(b);
    // Each ciphertext decrypts with the IV that came with it.
    Crypt d{c.key, c.iv};
    // The length is given because the expected text holds zero bytes: 14 characters and two bytes
    // of padding. Without it the string would end at the first zero.
    ASSERT_EQ(d.Decrypt(encrypted), std::string("same plaintext\0\0", 16));
  }
  EXPECT_EQ(ivs.size(), 600u);
  EXPECT_EQ(cipherTexts.size(), 600u);
  EXPECT_EQ(bytes.size(), 256u);  // 4800 random bytes miss a value with odds of about 1 in 10^8
}

TEST(BlowfishCryptCBC, ArgumentFailures) {
  // A new IV could not match the one the data was encrypted with, so the call is refused. Run also
  // checks that neither the output nor the IV was touched.
  Crypt decryptWithNewIv{"key"};
  decryptWithNewIv.makeIv = true;
  EXPECT_EQ(decryptWithNewIv.Decrypt("12345678"), "<0>");

  // The output starts as zeros and is compared with zeros after the calls, so any other byte
  // written by one of them would show.
  unsigned char iv[8] = {}, out[8] = {}, data[8] = {};
  unsigned char* i = iv;
  unsigned char* o = out;
  unsigned char* none = nullptr;
  const unsigned char key[] = "k";
  // A null key with a length of 1 fails, whereas a key of length zero is accepted.
  EXPECT_EQ(BlowfishCryptCBC(nullptr, 1, &i, 0, data, 8, &o, 1), 0);
  EXPECT_EQ(BlowfishCryptCBC(key, 1, nullptr, 0, data, 8, &o, 1), 0);
  // As with the data, a valid address that holds a null pointer fails like a null address, for the
  // IV here and for the output below.
  EXPECT_EQ(BlowfishCryptCBC(key, 1, &none, 0, data, 8, &o, 1), 0);
  EXPECT_EQ(BlowfishCryptCBC(key, 1, &i, 0, nullptr, 8, &o, 1), 0);
  EXPECT_EQ(BlowfishCryptCBC(key, 1, &i, 0, data, 8, nullptr, 1), 0);
  EXPECT_EQ(BlowfishCryptCBC(key, 1, &i, 0, data, 8, &none, 1), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), std::string(8, '\0'));
  // No data: nothing written, still a success.
  EXPECT_EQ(BlowfishCryptCBC(key, 1, &i, 0, data, 0, &o, 1), 1);
  // A negative length counts as no data, here in the decrypting direction.
  EXPECT_EQ(BlowfishCryptCBC(key, 1, &i, 0, data, -4, &o, 0), 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), std::string(8, '\0'));
}

}  // namespace
