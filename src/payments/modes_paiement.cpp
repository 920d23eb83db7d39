/*
 * Maps free text for a payment mode to a code, and codes to labels or refusals. Each check and
 * label lookup passes through normaliser first, so callers may give either a code or an accepted
 * form. The two tables are joined by the code: formes() leads from text to code, libelles() from
 * code to labels. Both are built once, on first use, and only read afterwards.
 */
#include "payments/modes_paiement.h"

#include "core/zelvan_exception.h"

#include <QList>
#include <utility>

namespace zelvan {

namespace {

// The code is held in its normalised spelling, which is what libellesDe compares with.
struct Libelles {
    QString code;
    QString francais;
    QString anglais;
};

const QList<Libelles>& libelles() {
    // Static storage matters here: libellesDe returns a pointer into this list, which must stay
    // valid after the call.
    static const QList<Libelles> table{
        {ModesPaiement::especes, QStringLiteral("Espèces"), QStringLiteral("Cash")},
        {ModesPaiement::orangeMoney, QStringLiteral("Orange Money"), QStringLiteral("Orange Money")},
        {ModesPaiement::mtnMobileMoney, QStringLiteral("MTN Mobile Money"),
         QStringLiteral("MTN Mobile Money")},
        {ModesPaiement::carteBancaire, QStringLiteral("Carte bancaire"), QStringLiteral("Bank card")},
        {ModesPaiement::virementBancaire, QStringLiteral("Virement bancaire"),
         QStringLiteral("Bank transfer")},
        {ModesPaiement::cheque, QStringLiteral("Chèque"), QStringLiteral("Cheque")},
        {ModesPaiement::credit, QStringLiteral("Crédit"), QStringLiteral("Credit")},
        {ModesPaiement::mixte, QStringLiteral("Paiement mixte"), QStringLiteral("Split payment")},
    };
    return table;
}

// Compared exactly, in this order, after trimming and upper-casing: nothing else is folded.
const QList<std::pair<QString, QString>>& formes() {
    // Each of the eight codes is itself listed as a form, so normalising a code gives it back.
    // Upper-casing keeps accents and trimming leaves inner spaces alone, hence the separate
    // entries with and without accents, spaces or underscores.
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("ESPÈCES"), ModesPaiement::especes},
        {QStringLiteral("ESPECE"), ModesPaiement::especes},
        {QStringLiteral("ESPÈCE"), ModesPaiement::especes},
        {QStringLiteral("CASH"), ModesPaiement::especes},
        {QStringLiteral("ESPECES"), ModesPaiement::especes},
        {QStringLiteral("ORANGE MONEY"), ModesPaiement::orangeMoney},
        {QStringLiteral("ORANGEMONEY"), ModesPaiement::orangeMoney},
        {QStringLiteral("ORANGE_MONEY"), ModesPaiement::orangeMoney},
        {QStringLiteral("MTN MOMO"), ModesPaiement::mtnMobileMoney},
        {QStringLiteral("MOMO"), ModesPaiement::mtnMobileMoney},
        {QStringLiteral("MTN MOBILE MONEY"), ModesPaiement::mtnMobileMoney},
        {QStringLiteral("MTN_MOBILE_MONEY"), ModesPaiement::mtnMobileMoney},
        {QStringLiteral("CARTE"), ModesPaiement::carteBancaire},
        {QStringLiteral("CARTE BANCAIRE"), ModesPaiement::carteBancaire},
        {QStringLiteral("CARTE_BANCAIRE"), ModesPaiement::carteBancaire},
        {QStringLiteral("VIREMENT"), ModesPaiement::virementBancaire},
        {QStringLiteral("VIREMENT BANCAIRE"), ModesPaiement::virementBancaire},
        {QStringLiteral("VIREMENT_BANCAIRE"), ModesPaiement::virementBancaire},
        {QStringLiteral("CHÈQUE"), ModesPaiement::cheque},
        {QStringLiteral("CHEQUE"), ModesPaiement::cheque},
        {QStringLiteral("À CRÉDIT"), ModesPaiement::credit},
        {QStringLiteral("A CREDIT"), ModesPaiement::credit},
        {QStringLiteral("CRÉDIT FOURNISSEUR"), ModesPaiement::credit},
        {QStringLiteral("CREDIT FOURNISSEUR"), ModesPaiement::credit},
        {QStringLiteral("CRÉDIT"), ModesPaiement::credit},
        {QStringLiteral("CREDIT"), ModesPaiement::credit},
        {QStringLiteral("PAIEMENT MIXTE"), ModesPaiement::mixte},
        {QStringLiteral("MIXTE"), ModesPaiement::mixte},
    };
    return table;
}

// Expects a normalised code and returns null for any other text, which leaves the fallback to the
// caller.
const Libelles* libellesDe(const QString& code) {
    for (const auto& l : libelles()) {
        if (l.code == code)
            return &l;
    }
    return nullptr;
}

} // namespace

const QStringList& ModesPaiement::tous() {
    // This list decides what connu accepts, so a new code has to be added here as well as in the
    // label table and among the forms.
    static const QStringList codes{especes,          orangeMoney, mtnMobileMoney, carteBancaire,
                                   virementBancaire, cheque,      credit,         mixte};
    return codes;
}

QString ModesPaiement::normaliser(const std::optional<QString>& mode) {
    if (!mode)
        return QString(QLatin1String(""));
    const QString texte = mode->trimmed().toUpper();
    // " Orange Money " arrives here as "ORANGE MONEY" and leaves as ORANGE_MONEY; "troc" matches
    // no form and leaves as "TROC", which connu then rejects.
    for (const auto& [forme, code] : formes()) {
        if (texte == forme)
            return code;
    }
    return texte;
}

void ModesPaiement::exigerConnu(const QString& mode) {
    if (!connu(mode))
        throw ArgumentError(messageInconnu());
}

void ModesPaiement::exigerComptant(const QString& mode) {
    // Checked first so that an unknown text gets its own message instead of passing the credit and
    // split test below.
    exigerConnu(mode);
    const QString code = normaliser(mode);
    if (code == credit || code == mixte)
        throw ArgumentError(messageInadmis());
}

QString ModesPaiement::libelle(const QString& mode) {
    if (const auto* l = libellesDe(normaliser(mode)))
        return l->francais;
    // Taken from the text as given, not from its normalised form, so that an unknown mode keeps
    // its own letter case.
    const QString texte = mode.trimmed();
    return texte.isEmpty() ? QStringLiteral("Non renseigné") : texte;
}

QString ModesPaiement::libellePage(const QString& mode, bool francais) {
    if (const auto* l = libellesDe(normaliser(mode)))
        return francais ? l->francais : l->anglais;
    // Not trimmed and not replaced when blank, unlike the fallback of libelle.
    return mode;
}

} // namespace zelvan
