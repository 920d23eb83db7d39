/*
 * Checks the sentence a user reads for a given failure, by building exceptions and passing them to
 * pourUtilisateur, either directly or inside an exception_ptr. The program's own exception types
 * are checked first: some keep their message, database failures are replaced by a fixed sentence,
 * and codes are translated. Other exceptions are then sorted by fragments of their text, with a
 * generic sentence for what matches nothing. The tests share only the constant French sentences
 * below and can run in any order.
 */
#include "core/argument_invalide_error.h"
#include "core/commit_echoue_exception.h"
#include "core/database_exception.h"
#include "core/format_error.h"
#include "core/message_erreur_application_service.h"
#include "core/montant_borne.h"
#include "core/ouverture_base_exception.h"
#include "core/zelvan_exception.h"
#include "payments/modes_paiement.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace zelvan;

namespace {
// These sentences are written out in full instead of being read from the service, so a changed
// word, accent or curly apostrophe there makes the comparison fail. The calls below that pass no
// language expect these French texts.
const QString kBase = QStringLiteral("La base de données est momentanément indisponible. Réessayez.");
const QString kRefusee =
    QStringLiteral("L’accès à la caméra a été refusé. Autorisez-le dans les paramètres de l’appareil.");
const QString kOccupee =
    QStringLiteral("La caméra est déjà utilisée. Fermez l’autre application puis réessayez.");
const QString kAbsente = QStringLiteral("La caméra n’est pas disponible sur cet appareil.");
const QString kBluetooth =
    QStringLiteral("Activez le Bluetooth et vérifiez l’imprimante avant de réessayer.");
const QString kUsb = QStringLiteral("Le périphérique USB a été déconnecté.");
const QString kContexte =
    QStringLiteral("Sélectionnez une entreprise et un établissement avant de continuer.");
const QString kImprimante =
    QStringLiteral("Aucune imprimante compatible n’est disponible. Vérifiez sa connexion puis réessayez.");
// Last resort, expected for unmatched or empty text, for a null pointer, for a thrown value that
// is no exception class and, in French, for an unknown code.
const QString kGenerique =
    QStringLiteral("L’opération a échoué. Aucune modification non validée n’a été enregistrée. Réessayez.");
} // namespace

// The sentence given to the exception must come back unchanged, whichever of these types carries
// it.
TEST(MessageErreurApplicationService, TypedFailuresGiveTheirOwnMessage) {
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(
                  ZelvanException(QStringLiteral("L’inventaire est déjà validé."))),
              QStringLiteral("L’inventaire est déjà validé."));
    // Even when the wording would match a fragment below: the typed message wins.
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(
                  StateError(QStringLiteral("Code produit déjà utilisé par une autre entreprise."))),
              QStringLiteral("Code produit déjà utilisé par une autre entreprise."));
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(ZelvanException(
                  QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."))),
              QStringLiteral("Vous n’avez pas l’autorisation d’effectuer cette action."));
}

// The texts given to the exceptions are technical English, and the expected result holds none of
// it.
TEST(MessageErreurApplicationService, DatabaseFailuresNeverShowSqliteWording) {
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(
                  DatabaseException(QStringLiteral("database is locked"), 5)),
              kBase);
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(DatabaseUsageError(
                  QStringLiteral("statement on the bare connection inside a transaction"))),
              kBase);
    // A file that cannot be opened keeps its own sentence, which names the file.
    const OuvertureBaseException ouverture(OuvertureBaseException::Cause::DisquePlein,
                                           QStringLiteral("/donnees/zelvan_stock.db"), 13);
    // The type decides before the code does: this error carries 13, which gives a failed commit
    // the full disk sentence in the next test, yet here the exception's own message is expected
    // because it tells the user which file is concerned.
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(ouverture), ouverture.message());
    EXPECT_TRUE(ouverture.message().contains(QStringLiteral("/donnees/zelvan_stock.db")));
}

TEST(MessageErreurApplicationService, AFullDiskAndAnUnknownOutcomeHaveTheirOwnSentence) {
    // Only 13 has a sentence of its own. The two others are SQLite extended codes, 4 × 256 + 10
    // and 3 × 256 + 10, which share the primary code 10 for input and output errors and fall back
    // to the common database sentence.
    const struct {
        const char* nom;
        int code;
        QString francais;
        QString anglais;
    } cas[] = {
        {"full", 13, QStringLiteral("Le disque est plein : libérez de la place, puis réessayez."),
         QStringLiteral("The disk is full: free some space, then try again.")},
        {"sync failure", 1034, kBase, QStringLiteral("The database is temporarily unavailable. Try again.")},
        {"write failure", 778, kBase, QStringLiteral("The database is temporarily unavailable. Try again.")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A failed commit is a database failure like the others.
        const CommitEchoueException echec(QStringLiteral("database or disk is full"), c.code);
        // The exception text says the disk is full in each case, even for 1034 and 778, so the
        // sentence must be chosen from the code and not from the wording.
        EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(echec, QStringLiteral("fr")), c.francais);
        EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(echec, QStringLiteral("en")), c.anglais);
    }
    // Unlike a failed commit, an unknown outcome keeps the sentence it was raised with. Replacing
    // it with the database sentence would invite the user to try again although the record may
    // already be saved.
    const IssueInconnueException inconnue(QStringLiteral("L’enregistrement n’a pas pu être confirmé."));
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(inconnue, QStringLiteral("fr")),
              QStringLiteral("L’enregistrement n’a pas pu être confirmé."));
}

TEST(MessageErreurApplicationService, ARefusalRaisedWithACodeShowsItsSentence) {
    // The code travels as the exception's message, so the service has to tell a code from a
    // sentence before showing it.
    const struct {
        const char* code;
        QString francais;
        QString anglais;
    } cas[] = {
        {"QUANTITE_NON_MULTIPLE_DE_DEMI_UNITE",
         QStringLiteral("La quantité doit être un nombre entier de demi-unités."),
         QStringLiteral("The quantity must be a whole number of half units.")},
        {"PRIX_XAF_INVALIDE",
         QStringLiteral("Le prix doit être un montant entier en FCFA, fini et non négatif."),
         QStringLiteral("The price must be a whole, finite and non-negative amount in FCFA.")},
        // A code nobody gave a sentence to is still never shown.
        {"CODE_INCONNU_DE_TEST", kGenerique,
         QStringLiteral("The operation failed. No unconfirmed change was saved. Try again.")},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.code);
        // The code is the whole message here. The unknown one must end in the generic sentence,
        // while the single word ATTENTION further down, in capitals but without underscores, has
        // to come back as it is.
        const FormatError erreur(QString::fromLatin1(c.code));
        EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(erreur, QStringLiteral("fr")), c.francais);
        EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(erreur, QStringLiteral("en")), c.anglais);
    }
    // Sentences in capitals or with one word stay as they are.
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(ZelvanException(QStringLiteral("ATTENTION"))),
              QStringLiteral("ATTENTION"));
}

TEST(MessageErreurApplicationService, TheSharedMoneyRefusalsHaveTheirEnglishTwin) {
    const struct {
        const char* nom;
        // An exception_ptr lets exceptions of different classes sit in one table while each keeps
        // its real type, which a copy into a common base class would lose.
        std::exception_ptr erreur;
        QString francais;
        QString anglais;
    } cas[] = {
        {"an amount out of bounds", std::make_exception_ptr(ArgumentError(MontantBorne::messageInvalide())),
         MontantBorne::messageInvalide(), MontantBorne::messageInvalideAnglais()},
        {"an unknown mode",
         std::make_exception_ptr(
             ArgumentInvalideError(ModesPaiement::messageInconnu(), QStringLiteral("modePaiement"), 1)),
         ModesPaiement::messageInconnu(), ModesPaiement::messageInconnuAnglais()},
        {"a mode that cannot pay this",
         std::make_exception_ptr(ArgumentError(ModesPaiement::messageInadmis())),
         ModesPaiement::messageInadmis(), ModesPaiement::messageInadmisAnglais()},
        // Whichever service's family wraps the sentence.
        {"wrapped by another family", std::make_exception_ptr(StateError(MontantBorne::messageInvalide())),
         MontantBorne::messageInvalide(), MontantBorne::messageInvalideAnglais()},
    };
    // In French the sentence passes through unchanged; in English it must be exchanged for its
    // twin. The last row puts the amount sentence in a StateError instead of an ArgumentError, so
    // the exchange has to depend on the sentence and not on the class around it.
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(c.erreur, QStringLiteral("fr")),
                  c.francais);
        EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(c.erreur, QStringLiteral("en")),
                  c.anglais);
    }
}

TEST(MessageErreurApplicationService, ForeignFailuresAreRecognisedByTheirText) {
    // Several texts fit more than one family, and the expected value fixes which wins: "access
    // refused, device busy" counts as a refusal, and "Bluetooth printer not connected" goes to
    // Bluetooth before the printer. Fragments match inside words and regardless of case, so
    // reordering the checks or shortening a fragment can move a text to another sentence.
    const QList<QPair<const char*, QString>> cases = {
        {"Camera permission denied", kRefusee},
        {"CameraException: access refused, device busy", kRefusee},
        {"camera is busy", kOccupee},
        {"Caméra occupée", kOccupee},
        {"Camera failed because of a driver", kOccupee}, // "because" contains "use"
        {"No camera found", kAbsente},
        {"Bluetooth printer not connected", kBluetooth},
        {"USB write failed", kUsb},
        {"device disconnected", kUsb},
        {"Aucun contexte actif", kContexte},
        {"Entreprise introuvable", kContexte},
        {"printer offline", kImprimante},
        {"Erreur d’impression", kImprimante},
        {"bad_alloc", kGenerique},
        {"", kGenerique},
    };
    // A std::runtime_error is outside the program's own types, so its text is all the service has
    // to go on.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(std::runtime_error(text)), expected)
            << text;
    }
}

TEST(MessageErreurApplicationService, AnythingCaughtGivesAText) {
    // A null pointer holds nothing to rethrow, and rethrowing it is undefined behaviour, so it has
    // to be recognised beforehand.
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(std::exception_ptr{}), kGenerique);
    // An int can be thrown but has no what() to read, so a handler for std::exception alone would
    // let it through.
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(std::make_exception_ptr(42)), kGenerique);
    // Going through a pointer must give the same result as passing the exception itself: foreign
    // text is still matched by fragment, and a typed message below is still kept.
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(
                  std::make_exception_ptr(std::runtime_error("usb unplugged"))),
              kUsb);
    EXPECT_EQ(MessageErreurApplicationService::pourUtilisateur(
                  std::make_exception_ptr(ZelvanException(QStringLiteral("Quantité invalide.")))),
              QStringLiteral("Quantité invalide."));
    EXPECT_EQ(MessageErreurApplicationService::messageGenerique(), kGenerique);
}
