/*
 * Keeps each stored French code next to its English label in two fixed lists, one for expense
 * categories and one for payment modes. The code lists offered for validation are derived from the
 * same pairs, so a code added there becomes valid and labelled at once. Both label lookups share
 * one helper.
 */
#include "cash/categories_depense.h"

#include <QList>
#include <QPair>

namespace zelvan {

namespace {

using Libelles = QList<QPair<QString, QString>>; // code (French label), English label

// A function-local static is built at the first call, so it does not depend on the order in which
// other files' globals are initialised. The order written here is the order codes() returns.
const Libelles& categories() {
    static const Libelles liste{
        {QStringLiteral("Transport"), QStringLiteral("Transport")},
        {QStringLiteral("Électricité"), QStringLiteral("Electricity")},
        {QStringLiteral("Loyer"), QStringLiteral("Rent")},
        {QStringLiteral("Salaires"), QStringLiteral("Salaries")},
        {QStringLiteral("Fournitures"), QStringLiteral("Supplies")},
        {QStringLiteral("Entretien"), QStringLiteral("Maintenance")},
        {QStringLiteral("Marketing"), QStringLiteral("Marketing")},
        {QStringLiteral("Internet"), QStringLiteral("Internet")},
        {QStringLiteral("Téléphone"), QStringLiteral("Telephone")},
        {QStringLiteral("Livraison"), QStringLiteral("Delivery")},
        {QStringLiteral("Nettoyage"), QStringLiteral("Cleaning")},
        {QStringLiteral("Taxes et impôts"), QStringLiteral("Taxes")},
        {QStringLiteral("Dépenses diverses"), QStringLiteral("Miscellaneous expenses")},
    };
    return liste;
}

const Libelles& modes() {
    static const Libelles liste{
        {QStringLiteral("Espèces"), QStringLiteral("Cash")},
        {QStringLiteral("Mobile Money"), QStringLiteral("Mobile Money")},
        {QStringLiteral("Virement bancaire"), QStringLiteral("Bank transfer")},
        {QStringLiteral("Chèque"), QStringLiteral("Cheque")},
        {QStringLiteral("Autre"), QStringLiteral("Other")},
    };
    return liste;
}

// Keeps the list's order and drops the labels.
QStringList codesDe(const Libelles& liste) {
    QStringList codes;
    for (const auto& [code, anglais] : liste)
        codes << code;
    return codes;
}

// In French the code is its own label and comes back without a search. In English "Loyer" gives
// "Rent", while "loyer" matches nothing and comes back as it is.
QString libelleDe(const Libelles& liste, const QString& code, bool francais) {
    if (francais)
        return code;
    for (const auto& [c, anglais] : liste)
        if (c == code)
            return anglais;
    return code;
}

} // namespace

// The list is derived once, then the same object is returned, so the reference stays valid for
// callers.
const QStringList& CategoriesDepense::codes() {
    static const QStringList liste = codesDe(categories());
    return liste;
}

QString CategoriesDepense::libelle(const QString& code, bool francais) {
    return libelleDe(categories(), code, francais);
}

const QStringList& CategoriesDepense::modesPaiement() {
    static const QStringList liste = codesDe(modes());
    return liste;
}

QString CategoriesDepense::libelleMode(const QString& mode, bool francais) {
    return libelleDe(modes(), mode, francais);
}

} // namespace zelvan
