/*
 * Turns a closing review into what the page displays: labels, colours and number formats, and two
 * card models, one for the lines and one for the anomalies. The line model keeps the whole list
 * plus the positions that pass the filter, so a row is a rank among those positions. The anomaly
 * model writes its sentences in batches, and its row count is the number written so far. Both hold
 * their own copies of what remplacer() receives, and their rafraichir() has to follow a change of
 * language.
 */
#include "inventory/ui/cloture_inventaire_modeles.h"

#include "core/langue_active.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <cmath>

namespace zelvan {

namespace {

QString selon(const char* francais, const char* anglais) {
    return LangueActive::selon(francais, anglais);
}

SegmentCarte segment(const QString& texte, const QColor& couleur, bool gras = false,
                     const QIcon& icone = {}) {
    SegmentCarte s;
    s.texte = texte;
    s.couleur = couleur;
    s.gras = gras;
    s.icone = icone;
    return s;
}

// Joined by concatenation rather than by arg(), so a product name that contains "%1" is left as it
// is.
QString avec(const char* avant, const QString& nom, const char* apres) {
    return QString::fromUtf8(avant) + nom + QString::fromUtf8(apres);
}

} // namespace

namespace AffichageCloture {

QString libelleFiltre(FiltreCloture filtre) {
    switch (filtre) {
    case FiltreCloture::tous:
        return selon("Tous", "All");
    case FiltreCloture::nonComptes:
        return selon("Non comptés", "Not counted");
    case FiltreCloture::conformes:
        return selon("Conformes", "Matching");
    case FiltreCloture::excedents:
        return selon("Excédents", "Surpluses");
    case FiltreCloture::manquants:
        return selon("Manquants", "Shortages");
    case FiltreCloture::anomalies:
        return selon("Anomalies", "Anomalies");
    }
    // Reached by a value outside the enumeration, which a cast from an integer can produce; the
    // label is then empty.
    return {};
}

QString libelleStatut(StatutLigneClotureInventaire statut) {
    switch (statut) {
    case StatutLigneClotureInventaire::nonComptee:
        return selon("Non compté", "Not counted");
    case StatutLigneClotureInventaire::conforme:
        return selon("Conforme", "Matching");
    case StatutLigneClotureInventaire::excedent:
        return selon("Excédent", "Surplus");
    case StatutLigneClotureInventaire::manquant:
        return selon("Manquant", "Shortage");
    case StatutLigneClotureInventaire::anomalie:
        return selon("Anomalie", "Anomaly");
    }
    return {};
}

QColor couleurStatut(StatutLigneClotureInventaire statut) {
    switch (statut) {
    case StatutLigneClotureInventaire::nonComptee:
        return QColor::fromRgb(ModuleTheme::warning);
    case StatutLigneClotureInventaire::conforme:
        return QColor::fromRgb(ModuleTheme::information);
    case StatutLigneClotureInventaire::excedent:
        return QColor::fromRgb(ModuleTheme::success);
    // A shortage and an anomaly share the error colour, so the badge's text is what tells them
    // apart.
    case StatutLigneClotureInventaire::manquant:
    case StatutLigneClotureInventaire::anomalie:
        return QColor::fromRgb(ModuleTheme::error);
    }
    return {};
}

QString libelleStrategie(StrategieProduitsNonComptes strategie) {
    switch (strategie) {
    case StrategieProduitsNonComptes::bloquer:
        return selon("Bloquer la validation", "Block validation");
    case StrategieProduitsNonComptes::conserverStockTheorique:
        return selon("Conserver le stock théorique", "Keep theoretical stock");
    case StrategieProduitsNonComptes::considererZero:
        return selon("Considérer comme stock nul", "Consider as zero stock");
    }
    return {};
}

// Examples: 12.0 gives "12", 2.5 gives "2.50", and 2.999 gives "3.00" because the whole-number
// test is made on the exact value, before rounding. The decimal separator does not follow the
// language.
QString nombre(double valeur) {
    // Infinity and NaN leave first, since llround() has no defined result for them.
    if (!std::isfinite(valeur))
        return QString::number(valeur);
    if (valeur == std::round(valeur))
        return QString::number(static_cast<qint64>(std::llround(valeur)));
    return QString::number(valeur, 'f', 2);
}

QString montant(double valeur) {
    return nombre(valeur) + QStringLiteral(" FCFA");
}

// The minus sign comes from nombre() itself: 3 gives "+3", 0 gives "+0" and -1.5 gives "-1.50".
QString ecartSigne(double ecart) {
    return (ecart >= 0 ? QStringLiteral("+") : QString()) + nombre(ecart);
}

// The filters do not split the lines into separate groups: anomalies looks at the message and not
// at the status, so a surplus line that carries a message passes both excedents and anomalies.
bool garde(FiltreCloture filtre, const LigneClotureInventaire& ligne) {
    switch (filtre) {
    case FiltreCloture::tous:
        return true;
    case FiltreCloture::nonComptes:
        return !ligne.estComptee();
    case FiltreCloture::conformes:
        return ligne.statut == StatutLigneClotureInventaire::conforme;
    case FiltreCloture::excedents:
        return ligne.statut == StatutLigneClotureInventaire::excedent;
    case FiltreCloture::manquants:
        return ligne.statut == StatutLigneClotureInventaire::manquant;
    case FiltreCloture::anomalies:
        return ligne.message.has_value();
    }
    return false;
}

QHash<qint64, QString> nomsProduits(const QList<LigneClotureInventaire>& lignes) {
    QHash<qint64, QString> noms;
    noms.reserve(lignes.size());
    // The contains() test is what makes the first name win; insert() alone would replace it with
    // the last one.
    for (const LigneClotureInventaire& l : lignes)
        if (!noms.contains(l.produitId))
            noms.insert(l.produitId, l.produitNom);
    return noms;
}

QString messageAnomalie(const AnomalieClotureInventaire& a, const QHash<qint64, QString>& noms) {
    // An anomaly without a product id takes the end iterator and so reads as "Unknown product",
    // just like an id that noms does not hold.
    const auto trouve = a.produitId ? noms.constFind(*a.produitId) : noms.constEnd();
    const QString n = trouve != noms.constEnd() ? *trouve : selon("Produit inconnu", "Unknown product");
    using A = AnomalieClotureInventaire;
    if (a.code == A::codeLigneInvalide())
        return selon("Une ligne d’inventaire est invalide.", "An inventory line is invalid.");
    if (a.code == A::codeProduitIntrouvable())
        return LangueActive::selon(avec("Le produit ", n, " est introuvable."),
                                   avec("Product ", n, " was not found."));
    if (a.code == A::codeDetailDuplique())
        return LangueActive::selon(avec("Le produit ", n, " est présent plusieurs fois."),
                                   avec("Product ", n, " is present multiple times."));
    if (a.code == A::codeTheoriqueInvalide())
        return LangueActive::selon(avec("Le stock théorique de ", n, " est invalide."),
                                   avec("The theoretical stock for ", n, " is invalid."));
    if (a.code == A::codePhysiqueInvalide())
        return LangueActive::selon(avec("Le comptage physique de ", n, " est invalide."),
                                   avec("The physical count for ", n, " is invalid."));
    if (a.code == A::codeProduitInactif())
        return LangueActive::selon(avec("Le produit ", n, " est inactif."),
                                   avec("Product ", n, " is inactive."));
    // The French side is the anomaly's own message in both cases; the English sentence is composed
    // here.
    if (a.code == A::codeLotsIncoherents()) {
        // Either the difference will be spread over the lots (a warning) or the product has
        // no lot to take it (blocking): the sentence says which.
        if (a.estBloquante())
            return LangueActive::selon(a.message,
                                       n + QStringLiteral(" is tracked by batches but has no batch: record a "
                                                          "batch before validating."));
        return LangueActive::selon(
            a.message, avec("The difference for ", n, " will be spread over its batches by expiry date."));
    }
    // A code without a sentence above keeps the message it came with, whatever the active
    // language.
    return a.message;
}

} // namespace AffichageCloture

void LignesClotureModele::remplacer(const QList<LigneClotureInventaire>& lignes, FiltreCloture filtre) {
    beginResetModel();
    m_lignes = lignes;
    // The old positions may lie beyond the end of the new list, so they go in the same reset as
    // the lines. The model is empty until filtrer() does its own reset.
    m_gardees.clear();
    endResetModel();
    filtrer(filtre);
}

void LignesClotureModele::filtrer(FiltreCloture filtre) {
    beginResetModel();
    m_gardees.clear();
    for (int i = 0; i < m_lignes.size(); ++i) {
        if (AffichageCloture::garde(filtre, m_lignes[i]))
            m_gardees << i;
    }
    endResetModel();
}

// contenu() composes its texts at each call, so announcing the rows as changed is enough and no
// reset is needed. Without rows there is no last index to announce.
void LignesClotureModele::rafraichir() {
    if (!m_gardees.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(m_gardees.size()) - 1));
}

int LignesClotureModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_gardees.size());
}

// rang counts the filtered rows and must be below rowCount(). Each card gets exactly two text
// lines whatever the data, in keeping with hauteursUniformes().
ContenuCarte LignesClotureModele::contenu(int rang) const {
    const LigneClotureInventaire& l = ligne(rang);
    const QColor couleur = AffichageCloture::couleurStatut(l.statut);
    ContenuCarte c;
    c.titre = l.produitNom;
    c.badge = BadgeCarte{AffichageCloture::libelleStatut(l.statut), couleur};
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    LigneCarte chiffres;
    // The count is tested for presence and not for its value, so a product counted at 0 shows "0"
    // rather than "Not counted".
    chiffres.segments << segment(
        LangueActive::selon(QStringLiteral("Théorique : "), QStringLiteral("Theoretical: ")) +
            AffichageCloture::nombre(l.stockTheorique) +
            LangueActive::selon(QStringLiteral("  ·  Compté : "), QStringLiteral("  ·  Counted: ")) +
            (l.stockPhysique ? AffichageCloture::nombre(*l.stockPhysique)
                             : selon("Non compté", "Not counted")),
        secondaire);
    // A line without a difference gets no segment here; "+0" would wrongly say that the count
    // matched.
    if (l.ecart)
        chiffres.segments << segment(QStringLiteral("   ") + AffichageCloture::ecartSigne(*l.ecart), couleur,
                                     true);
    c.lignes << chiffres;
    LigneCarte detail;
    // A message takes the place of the status, which the badge already shows.
    detail.segments << segment(
        l.message ? *l.message
                  : LangueActive::selon(QStringLiteral("Statut : "), QStringLiteral("Status: ")) +
                        AffichageCloture::libelleStatut(l.statut),
        l.message ? couleur : secondaire);
    c.lignes << detail;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    return c;
}

void AnomaliesClotureModele::remplacer(const QList<AnomalieClotureInventaire>& anomalies,
                                       const QList<LigneClotureInventaire>& lignes) {
    beginResetModel();
    m_anomalies = anomalies;
    m_lignes = lignes;
    m_messages.clear();
    // One look-up table for the names, made only when an anomaly names a product.
    m_noms.clear();
    // Only the first page is worded: of 120 anomalies, 50 become rows now, and fetchMore() adds
    // rows 50 to 99, then 100 to 119. m_messages must be empty by then, because rediger()
    // continues from its size.
    rediger(std::min<qsizetype>(parPage, m_anomalies.size()));
    endResetModel();
}

// Brings m_messages up to jusqua sentences and does nothing if it already has them. It sends no
// model signal: the caller must wrap it in a reset or a row insertion, since it changes
// rowCount().
void AnomaliesClotureModele::rediger(qsizetype jusqua) {
    if (m_noms.isEmpty() && !m_lignes.isEmpty() && jusqua > m_messages.size())
        m_noms = AffichageCloture::nomsProduits(m_lignes);
    while (m_messages.size() < jusqua)
        m_messages << AffichageCloture::messageAnomalie(m_anomalies.at(m_messages.size()), m_noms);
}

// Rewrites as many sentences as had been reached, so the row count is unchanged after the reset.
// The name table is kept, as it does not depend on the language.
void AnomaliesClotureModele::rafraichir() {
    const qsizetype atteintes = m_messages.size();
    beginResetModel();
    m_messages.clear();
    rediger(atteintes);
    endResetModel();
}

int AnomaliesClotureModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_messages.size());
}

bool AnomaliesClotureModele::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_messages.size() < m_anomalies.size();
}

void AnomaliesClotureModele::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    const qsizetype jusqua = std::min<qsizetype>(m_messages.size() + parPage, m_anomalies.size());
    // Announced before rediger() adds the rows, with an inclusive last row: with 50 sentences out
    // of 70 anomalies, jusqua is 70 and the new rows are 50 to 69.
    beginInsertRows({}, static_cast<int>(m_messages.size()), static_cast<int>(jusqua) - 1);
    rediger(jusqua);
    endInsertRows();
}

// Sentence and anomaly share the same index, and rang must be a row already worded, as m_messages
// may be shorter than m_anomalies.
ContenuCarte AnomaliesClotureModele::contenu(int rang) const {
    const AnomalieClotureInventaire& a = m_anomalies[rang];
    const bool bloquante = a.estBloquante();
    const QColor couleur = QColor::fromRgb(bloquante ? ModuleTheme::error : ModuleTheme::information);
    ContenuCarte c;
    c.titre = m_messages[rang];
    // A message names a product, whose name may be long: it is read whole in the summary's column.
    c.lignesTitre = 8;
    LigneCarte gravite;
    gravite.segments << segment(
        bloquante ? selon("Bloquante", "Blocking") : selon("Avertissement", "Warning"), couleur, true,
        Glyphes::icone(bloquante ? Glyphes::Glyphe::ErreurCercle : Glyphes::Glyphe::Information, couleur));
    c.lignes << gravite;
    c.bordure = couleur;
    return c;
}

} // namespace zelvan
