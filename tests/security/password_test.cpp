/*
 * Checks the password rules and the Argon2id hasher. The rules run as a table of cases, each
 * giving a password, an optional confirmation and the message expected, or none when the password
 * is accepted. The hasher tests produce a hash and a salt as Base64 texts, then hand them back to
 * verifier with the right password, wrong ones or damaged texts. One test derives hashes directly
 * with the argon2 library, so that the hasher is not only compared with itself.
 */
#include "security/argon2id_password_hasher.h"
#include "security/authentification_exception.h"
#include "security/password_policy.h"

#include <argon2.h>
#include <gtest/gtest.h>
#include <optional>

using namespace zelvan;

namespace {

// nom also becomes the suffix of the generated test name, so it must be unique in the table and
// hold only letters, digits and underscores.
struct RegleCase {
    const char* nom;
    QString motDePasse;
    std::optional<QString> confirmation;
    std::optional<QString> message; // absent: accepted
};

// GoogleTest finds this overload by argument lookup and prints the case's name in a failure
// instead of the raw bytes of the structure.
void PrintTo(const RegleCase& c, std::ostream* os) {
    *os << c.nom;
}

// Turns the exception into a value so that acceptance and refusal can be compared alike: nullopt
// means accepted. An exception of another type is not caught and fails the test.
std::optional<QString> messageDe(const QString& motDePasse, const std::optional<QString>& confirmation) {
    try {
        PasswordPolicy::valider(motDePasse, confirmation);
        return std::nullopt;
    } catch (const AuthentificationException& e) {
        return e.message();
    }
}

const QString vide = QStringLiteral("Le mot de passe ne peut pas être vide.");
const QString court = QStringLiteral("Le mot de passe doit contenir au moins 8 caractères.");
const QString lettre = QStringLiteral("Le mot de passe doit contenir au moins une lettre.");
const QString chiffre = QStringLiteral("Le mot de passe doit contenir au moins un chiffre.");
const QString confirmation = QStringLiteral("La confirmation du mot de passe est différente.");

} // namespace

class PasswordRules : public ::testing::TestWithParam<RegleCase> {};

TEST_P(PasswordRules, FirstBrokenRuleGivesItsMessage) {
    EXPECT_EQ(messageDe(GetParam().motDePasse, GetParam().confirmation), GetParam().message);
}

// The cases fix the order of the rules: empty, length, letter, digit, then confirmation, so "abc"
// with confirmation "xyz" reports the length. Length is counted in UTF-16 units: "a1" and two
// emoji make 2 + 2 × 2 = 6, too short, and adding "xy" reaches 8. Latin-1 accented letters count
// as letters, but Greek ones and the œ ligature do not, and only ASCII digits are expected to
// pass.
INSTANTIATE_TEST_SUITE_P(
    Table, PasswordRules,
    ::testing::Values(
        RegleCase{"empty", QString(), std::nullopt, vide},
        RegleCase{"eight_spaces_is_empty_not_short", QStringLiteral("        "), std::nullopt, vide},
        RegleCase{"seven_characters", QStringLiteral("abc1234"), std::nullopt, court},
        RegleCase{"eight_digits", QStringLiteral("12345678"), std::nullopt, lettre},
        RegleCase{"eight_letters", QStringLiteral("abcdefgh"), std::nullopt, chiffre},
        RegleCase{"latin1_accents_count_as_letters", QStringLiteral("ÉéÀà12#!"), std::nullopt, std::nullopt},
        RegleCase{"greek_letters_only", QStringLiteral("αβγδεζ12"), std::nullopt, lettre},
        RegleCase{"oe_ligature_is_not_a_letter", QStringLiteral("œœœœœœ12"), std::nullopt, lettre},
        RegleCase{"arabic_indic_digits_are_not_digits", QStringLiteral("abcdef١٢"), std::nullopt, chiffre},
        RegleCase{"fullwidth_digit_is_not_a_digit", QStringLiteral("abcdefg１"), std::nullopt, chiffre},
        RegleCase{"valid_without_confirmation", QStringLiteral("motdepasse1"), std::nullopt, std::nullopt},
        RegleCase{"valid_with_same_confirmation", QStringLiteral("motdepasse1"),
                  QStringLiteral("motdepasse1"), std::nullopt},
        RegleCase{"confirmation_with_trailing_space", QStringLiteral("motdepasse1"),
                  QStringLiteral("motdepasse1 "), confirmation},
        RegleCase{"confirmation_other_case", QStringLiteral("motdepasse1"), QStringLiteral("MOTDEPASSE1"),
                  confirmation},
        RegleCase{"rules_before_confirmation", QStringLiteral("abc"), QStringLiteral("xyz"), court},
        RegleCase{"surrogate_pairs_count_as_two_units", QStringLiteral("a1😀😀"), std::nullopt, court},
        RegleCase{"eight_units_with_emoji", QStringLiteral("a1😀😀xy"), std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.nom); });

class Argon2idHasher : public ::testing::Test {
protected:
    Argon2idPasswordHasher hasher;
};

TEST_F(Argon2idHasher, HashAndCheckRoundTrip) {
    const auto premier = hasher.hacher(QStringLiteral("Secret123"));
    const auto second = hasher.hacher(QStringLiteral("Secret123"));

    // Base64 writes 4 characters for each group of 3 bytes, the last one padded: 32 bytes give 11
    // groups, so 44 characters, and 16 bytes give 6 groups, so 24.
    EXPECT_EQ(premier.motDePasseHash.size(), 44);
    EXPECT_EQ(premier.motDePasseSalt.size(), 24);
    EXPECT_EQ(QByteArray::fromBase64(premier.motDePasseHash.toLatin1()).size(), 32);
    EXPECT_EQ(QByteArray::fromBase64(premier.motDePasseSalt.toLatin1()).size(), 16);
    // The password is the same, so the difference comes from a salt drawn anew at each call.
    EXPECT_NE(premier.motDePasseSalt, second.motDePasseSalt);
    EXPECT_NE(premier.motDePasseHash, second.motDePasseHash);

    EXPECT_TRUE(hasher.verifier(premier.motDePasseHash, QStringLiteral("Secret123"), premier.motDePasseSalt));
    EXPECT_TRUE(hasher.verifier(second.motDePasseHash, QStringLiteral("Secret123"), second.motDePasseSalt));
    // Each hash only verifies against its own salt.
    EXPECT_FALSE(hasher.verifier(premier.motDePasseHash, QStringLiteral("Secret123"), second.motDePasseSalt));
}

TEST_F(Argon2idHasher, WrongPasswordIsRefused) {
    const auto h = hasher.hacher(QStringLiteral("Secret123"));
    // One digit changed, a trailing space, another case, then nothing: the password is neither
    // trimmed nor case-folded before the comparison.
    EXPECT_FALSE(hasher.verifier(h.motDePasseHash, QStringLiteral("Secret124"), h.motDePasseSalt));
    EXPECT_FALSE(hasher.verifier(h.motDePasseHash, QStringLiteral("Secret123 "), h.motDePasseSalt));
    EXPECT_FALSE(hasher.verifier(h.motDePasseHash, QStringLiteral("secret123"), h.motDePasseSalt));
    EXPECT_FALSE(hasher.verifier(h.motDePasseHash, QString(), h.motDePasseSalt));
}

TEST_F(Argon2idHasher, MatchesTheReferenceDerivation) {
    // Argon2id, t=2, m=19456 KiB, p=1, 32 bytes, over a fixed salt: a derivation made with other
    // parameters (or another variant) would not give this hash.
    const QString sel = QString::fromLatin1(QByteArray("0123456789abcdef").toBase64());
    QByteArray attendu(32, '\0');
    // The derivation works on UTF-8 bytes: the 8 characters of "Pâté2024" make 10 bytes. Another
    // encoding of the accents would give another hash.
    const QByteArray mdp = QStringLiteral("Pâté2024").toUtf8();
    ASSERT_EQ(argon2id_hash_raw(2, 19456, 1, mdp.constData(), mdp.size(), "0123456789abcdef", 16,
                                attendu.data(), 32),
              ARGON2_OK);
    // The salt goes to verifier as Base64, whereas the library call above took its 16 raw bytes. A
    // match shows that the salt is decoded before use.
    EXPECT_TRUE(hasher.verifier(QString::fromLatin1(attendu.toBase64()), QStringLiteral("Pâté2024"), sel));
    // Same inputs with three passes instead of two: the hash is well formed and of the right
    // length, so only the derivation can tell it apart.
    QByteArray autre(32, '\0');
    ASSERT_EQ(
        argon2id_hash_raw(3, 19456, 1, mdp.constData(), mdp.size(), "0123456789abcdef", 16, autre.data(), 32),
        ARGON2_OK);
    EXPECT_FALSE(hasher.verifier(QString::fromLatin1(autre.toBase64()), QStringLiteral("Pâté2024"), sel));
}

TEST_F(Argon2idHasher, MalformedStoredTextsAreRefusedWithoutThrowing) {
    const auto h = hasher.hacher(QStringLiteral("Secret123"));
    // The password is the right one throughout, so each refusal is due to the altered hash or
    // salt.
    const QString mdp = QStringLiteral("Secret123");
    EXPECT_FALSE(hasher.verifier(QString(), mdp, h.motDePasseSalt));
    EXPECT_FALSE(hasher.verifier(h.motDePasseHash, mdp, QString()));
    EXPECT_FALSE(hasher.verifier(QStringLiteral("pas du base64 !"), mdp, h.motDePasseSalt));
    EXPECT_FALSE(hasher.verifier(h.motDePasseHash, mdp, QStringLiteral("@@@@")));
    // 32 bytes end with a single padding sign, so these 43 characters still carry all the data;
    // the strict form is required all the same.
    EXPECT_FALSE(hasher.verifier(h.motDePasseHash.left(43), mdp, h.motDePasseSalt)); // padding removed
    // Replaces the first character and keeps the length at 44, so that the character outside the
    // Base64 alphabet is what is tested.
    EXPECT_FALSE(hasher.verifier(QStringLiteral("é") + h.motDePasseHash.mid(1), mdp, h.motDePasseSalt));
    // Valid Base64 of 31 and 33 bytes: the wrong length never matches.
    const QByteArray brut = QByteArray::fromBase64(h.motDePasseHash.toLatin1());
    EXPECT_FALSE(hasher.verifier(QString::fromLatin1(brut.left(31).toBase64()), mdp, h.motDePasseSalt));
    EXPECT_FALSE(hasher.verifier(QString::fromLatin1((brut + 'x').toBase64()), mdp, h.motDePasseSalt));
}

TEST_F(Argon2idHasher, EmptyPasswordIsRefusedButASpaceIsHashed) {
    try {
        hasher.hacher(QString());
        // Reached only when hacher does not throw.
        FAIL() << "an empty password was hashed";
    } catch (const AuthentificationException& e) {
        EXPECT_EQ(e.message(), vide);
    }
    // The hasher refuses only the empty text. Blank passwords are the concern of the policy, which
    // treats eight spaces as empty.
    const auto h = hasher.hacher(QStringLiteral(" "));
    EXPECT_TRUE(hasher.verifier(h.motDePasseHash, QStringLiteral(" "), h.motDePasseSalt));
}
