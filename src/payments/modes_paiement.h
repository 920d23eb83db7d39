#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvan {

// The one vocabulary of payment modes: eight upper-case codes, the free-text forms that
// map to them, their labels, and the three tests on which money flows depend (only cash
// feeds the drawer, only credit creates a receivable).
class ModesPaiement {
public:
    static inline const QString especes = QStringLiteral("ESPECES");
    static inline const QString orangeMoney = QStringLiteral("ORANGE_MONEY");
    static inline const QString mtnMobileMoney = QStringLiteral("MTN_MOBILE_MONEY");
    static inline const QString carteBancaire = QStringLiteral("CARTE_BANCAIRE");
    static inline const QString virementBancaire = QStringLiteral("VIREMENT_BANCAIRE");
    static inline const QString cheque = QStringLiteral("CHEQUE");
    static inline const QString credit = QStringLiteral("CREDIT");
    static inline const QString mixte = QStringLiteral("MIXTE");

    // The eight codes in the order every mode picker shows them.
    static const QStringList& tous();

    // Trimmed and upper-cased; an accepted form gives its code, any other text comes back
    // as it is then. Absent gives "".
    static QString normaliser(const std::optional<QString>& mode);
    static QString normaliser(const QString& mode) { return normaliser(std::optional<QString>(mode)); }
    // The French label of the code; another text comes back trimmed, "Non renseigné" when blank.
    static QString libelle(const QString& mode);
    // The label in the interface's language; a text outside the codes is shown unchanged.
    static QString libellePage(const QString& mode, bool francais);

    // True when the text normalises to one of the eight codes.
    static bool connu(const QString& mode) { return tous().contains(normaliser(mode)); }
    // Throws ArgumentError("Mode de paiement inconnu.") for a text outside the codes.
    static void exigerConnu(const QString& mode);
    static QString messageInconnu() { return QStringLiteral("Mode de paiement inconnu."); }
    static QString messageInconnuAnglais() { return QStringLiteral("Unknown payment mode."); }
    // A payment made now, as a receivable's payment or a deposit is: a known mode, neither
    // credit (it would owe what it pays) nor split (it would move no cash). Throws
    // ArgumentError with `messageInconnu` or `messageInadmis`.
    static void exigerComptant(const QString& mode);
    static QString messageInadmis() { return QStringLiteral("Mode de paiement invalide."); }
    static QString messageInadmisAnglais() { return QStringLiteral("Invalid payment mode."); }

    static bool estCredit(const QString& mode) { return normaliser(mode) == credit; }
    static bool estEspeces(const QString& mode) { return normaliser(mode) == especes; }
    static bool alimenteCaissePhysique(const QString& mode) { return estEspeces(mode); }
};

} // namespace zelvan
