/*
 * Converts a customer between a database row, keyed by column name, and the struct used by the
 * program. Both directions keep an absent value apart from a text, as nullopt on one side and a
 * null QVariant on the other.
 */
#include "customers/client.h"

namespace zelvan {

namespace {

// value() returns an invalid QVariant for a missing key, which is null too, so a column left out
// of the query reads like a NULL one.
std::optional<QString> texte(const QVariantMap& ligne, const QString& cle) {
    const QVariant valeur = ligne.value(cle);
    if (valeur.isNull())
        return std::nullopt;
    return valeur.toString();
}

QVariant variant(const std::optional<QString>& valeur) {
    return valeur ? QVariant(*valeur) : QVariant();
}

} // namespace

Client Client::fromMap(const QVariantMap& ligne) {
    Client client;
    // Without an id the field stays absent rather than becoming 0, which could pass for a real
    // key.
    const QVariant id = ligne.value(QStringLiteral("id"));
    if (!id.isNull())
        client.id = id.toLongLong();
    client.nom = texte(ligne, QStringLiteral("nom")).value_or(QString());
    client.telephone = texte(ligne, QStringLiteral("telephone"));
    client.whatsapp = texte(ligne, QStringLiteral("whatsapp"));
    client.email = texte(ligne, QStringLiteral("email"));
    client.adresse = texte(ligne, QStringLiteral("adresse"));
    client.observations = texte(ligne, QStringLiteral("observations"));
    client.dateCreation = texte(ligne, QStringLiteral("dateCreation"));
    client.dateModification = texte(ligne, QStringLiteral("dateModification"));
    return client;
}

// The update of a customer binds its values by these keys, so renaming one here without the other
// would write NULL.
QVariantMap Client::toMap() const {
    return {{QStringLiteral("id"), id ? QVariant(*id) : QVariant()},
            {QStringLiteral("nom"), nom},
            {QStringLiteral("telephone"), variant(telephone)},
            {QStringLiteral("whatsapp"), variant(whatsapp)},
            {QStringLiteral("email"), variant(email)},
            {QStringLiteral("adresse"), variant(adresse)},
            {QStringLiteral("observations"), variant(observations)},
            {QStringLiteral("dateCreation"), variant(dateCreation)},
            {QStringLiteral("dateModification"), variant(dateModification)}};
}

} // namespace zelvan
