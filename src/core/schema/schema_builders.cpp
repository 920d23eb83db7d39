/*
 * Builds the column, check and index descriptions from which the schema's table lists are
 * composed. A column starts as a bare name and type, then chained calls add constraints, so the
 * richer builders extend the simpler ones instead of filling the structure again. Defaults and
 * checks travel as SQL text, which is why they carry their own quotes and repeat the column's
 * name. Nothing here runs SQL or keeps state.
 */
#include "core/schema/schema_builders.h"

namespace zelvan::schema {

namespace {

// Sets the name and type; the other members keep the defaults of ColonneSchema until a chained
// call changes them.
ColonneSchema colonne(const QString& nom, const QString& type) {
    ColonneSchema c;
    c.nom = nom;
    c.type = type;
    return c;
}

} // namespace

ColonneSchema integer(const QString& nom) {
    return colonne(nom, QStringLiteral("INTEGER"));
}

ColonneSchema text(const QString& nom) {
    return colonne(nom, QStringLiteral("TEXT"));
}

ColonneSchema real(const QString& nom) {
    return colonne(nom, QStringLiteral("REAL"));
}

ColonneSchema idAutoIncrement() {
    ColonneSchema c = integer(QStringLiteral("id"));
    c.cleAutoIncrement = true;
    return c;
}

// The check holds for the default as well, so `defaut` must be 0 or 1: ("actif", 1) gives DEFAULT
// 1 and "actif IN (0, 1)".
ColonneSchema booleen(const QString& nom, int defaut) {
    return integer(nom).nn().def(QString::number(defaut)).verifie(nom + QStringLiteral(" IN (0, 1)"));
}

ColonneSchema texteVideParDefaut(const QString& nom) {
    return text(nom).nn().def(QStringLiteral("''"));
}

ColonneSchema reelPositif(const QString& nom) {
    return real(nom).nn().verifie(nom + QStringLiteral(" > 0"));
}

ColonneSchema reelNonNegatif(const QString& nom) {
    return real(nom).nn().verifie(nom + QStringLiteral(" >= 0"));
}

ColonneSchema reelNonNegatifZeroParDefaut(const QString& nom) {
    return real(nom).nn().def(QStringLiteral("0")).verifie(nom + QStringLiteral(" >= 0"));
}

ColonneSchema jumeauX2(const QString& nom) {
    return integer(nom).ajouteeA(43);
}

// arg() replaces both %1, so "quantiteX2" gives "quantiteX2 IS NULL OR quantiteX2 > 0". Rows older
// than the column hold NULL and must pass.
ColonneSchema jumeauX2Positif(const QString& nom) {
    return jumeauX2(nom).verifie(QStringLiteral("%1 IS NULL OR %1 > 0").arg(nom));
}

// Left nullable because rows written before step 17 have no value for them; a table made after it
// can demand them at creation.
QList<ColonneSchema> colonnesContexteAjoutees() {
    return {integer(QStringLiteral("entrepriseId")).ajouteeA(17),
            integer(QStringLiteral("etablissementId")).ajouteeA(17)};
}

QList<ColonneSchema> colonnesContexte() {
    return {integer(QStringLiteral("entrepriseId")).nn().ref(QStringLiteral("entreprises")),
            integer(QStringLiteral("etablissementId")).ref(QStringLiteral("etablissements"))};
}

QList<ColonneSchema> colonnesContexteEtablissementObligatoire() {
    return {integer(QStringLiteral("entrepriseId")).nn().ref(QStringLiteral("entreprises")),
            integer(QStringLiteral("etablissementId")).nn().ref(QStringLiteral("etablissements"))};
}

// The id is nullable, as RegleSuppression::MettreANull needs: on a NOT NULL column the deletion
// would fail.
QList<ColonneSchema> colonnesUtilisateur(const QString& prefixe, RegleSuppression regle) {
    return {integer(prefixe + QStringLiteral("Id")).ref(QStringLiteral("utilisateurs"), regle),
            texteVideParDefaut(prefixe + QStringLiteral("Nom"))};
}

QList<ColonneSchema> colonnesAnnulation() {
    return {text(QStringLiteral("dateAnnulation")), texteVideParDefaut(QStringLiteral("motifAnnulation")),
            texteVideParDefaut(QStringLiteral("utilisateurAnnulation"))};
}

// Values go between the quotes unescaped, so they must hold no apostrophe. ("type", {"peremption",
// "destruction"}) gives "type IN ('peremption', 'destruction')".
QString checkParmi(const QString& colonne, const QStringList& valeurs) {
    QStringList litteraux;
    for (const auto& v : valeurs)
        litteraux << QLatin1Char('\'') + v + QLatin1Char('\'');
    return QStringLiteral("%1 IN (%2)").arg(colonne, litteraux.join(QStringLiteral(", ")));
}

// Feeds CHECK constraints, so a column's default status must be in this list.
QStringList statutsCompte() {
    return {QStringLiteral("OUVERTE"), QStringLiteral("PARTIELLE"), QStringLiteral("SOLDEE"),
            QStringLiteral("EN_RETARD"), QStringLiteral("ANNULEE")};
}

// The second member stays empty here and in the two builders below, which differ in uniqueness and
// condition.
IndexSchema indexSimple(const QString& nom, const QStringList& colonnes) {
    return IndexSchema{nom, {}, colonnes, false, {}};
}

IndexSchema indexUnique(const QString& nom, const QStringList& colonnes, const QString& condition) {
    return IndexSchema{nom, {}, colonnes, true, condition};
}

IndexSchema indexPartiel(const QString& nom, const QStringList& colonnes, const QString& condition) {
    return IndexSchema{nom, {}, colonnes, false, condition};
}

} // namespace zelvan::schema
