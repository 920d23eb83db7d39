/*
 * Narrows loaded supplier debts by status and text, sums them, and turns the ones kept into cards.
 * A load replaces the list and drops the search texts, which the next non-blank search builds
 * again. Filtering yields positions in the loaded list, not copies, and the model stores those
 * positions and reads the debts through a reference to the same data. Positions found before a
 * load mean nothing after it, so the caller has to filter again and hand the new ones to the
 * model.
 */
#include "supplier_accounts/ui/dettes_fournisseurs_modele.h"

#include "supplier_accounts/ui/affichage_fournisseurs.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

namespace {
// Never typed in a one-line search field, so that no match spans two of the keys.
constexpr QChar kSeparateur = QLatin1Char('\n');
} // namespace

// The reset is needed even when the new list has as many debts as the old one, because the size
// test in cles() would then keep the old texts.
void RechercheDettes::charger(QList<DetteFournisseur> liste) {
    dettes = std::move(liste);
    m_cles.reset();
}

const std::vector<std::string>& RechercheDettes::cles() const {
    // `dettes` is public, so it can change without charger(); the size test notices such a change
    // only when the number of debts differs.
    if (!m_cles || m_cles->size() != static_cast<size_t>(dettes.size())) {
        auto cles = std::make_shared<std::vector<std::string>>();
        cles->reserve(dettes.size());
        for (const DetteFournisseur& d : dettes)
            cles->push_back((d.fournisseurNom + kSeparateur + d.reference + kSeparateur + d.achatReference)
                                .toLower()
                                .toStdString());
        // The vector is const once stored, so copies of the struct can share it. A rebuild points
        // this copy at a new vector and leaves the others as they were.
        m_cles = std::move(cles);
    }
    return *m_cles;
}

RechercheDettes::Totaux RechercheDettes::totaux() const {
    Totaux t;
    // Initial and paid amounts count inactive debts too, while the rest does not, so the rest need
    // not equal initial minus paid. An active debt of 100 with 40 paid and 60 due, plus a
    // cancelled one of 50 with 50 due, gives 150, 40 and 60.
    for (const DetteFournisseur& d : dettes) {
        t.initial += d.montantInitial;
        t.paye += d.montantPaye;
        if (d.estActive())
            t.resteDu += d.resteDu;
    }
    return t;
}

bool RechercheDettes::passe(const DetteFournisseur& d, FiltreDette filtre) {
    switch (filtre) {
    case FiltreDette::toutes:
        return true;
    case FiltreDette::ouvertes:
        return d.estOuverte();
    case FiltreDette::partielles:
        return d.estPartielle();
    case FiltreDette::soldees:
        return d.estSoldee();
    case FiltreDette::enRetard:
        return d.estEnRetard();
    }
    // Reached only by a number cast to FiltreDette that names none of its values; such a filter
    // keeps nothing.
    return false;
}

QList<int> RechercheDettes::filtrer(FiltreDette filtre, const QString& texte) const {
    const std::string cherche = texte.trimmed().toLower().toStdString();
    // A blank search leaves this null, so no text is built and the status alone decides.
    const std::vector<std::string>* textes = cherche.empty() ? nullptr : &cles();
    QList<int> indexes;
    for (int i = 0; i < dettes.size(); ++i) {
        if (!passe(dettes.at(i), filtre))
            continue;
        // The same index serves both lists because cles() holds one text per debt in the loaded
        // order.
        if (textes && (*textes)[static_cast<size_t>(i)].find(cherche) == std::string::npos)
            continue;
        indexes << i;
    }
    return indexes;
}

DettesFournisseursModele::DettesFournisseursModele(const RechercheDettes& donnees, bool peutPayer,
                                                   QObject* parent)
    : CardListModel(parent), m_donnees(donnees), m_peutPayer(peutPayer) {}

void DettesFournisseursModele::afficher(const QList<int>& indexes) {
    // The indexes change between the two calls, so that attached views drop their old rows instead
    // of reading them against the new list.
    beginResetModel();
    m_indexes = indexes;
    endResetModel();
}

void DettesFournisseursModele::rafraichir() {
    // The rows stay the same, but their wording follows the language; the reset makes views ask
    // for the contents again.
    beginResetModel();
    endResetModel();
}

const DetteFournisseur& DettesFournisseursModele::dette(int ligne) const {
    // A row leads to a position, and the position to a debt: with indexes {2, 5}, row 1 is the
    // sixth loaded debt. Neither at() accepts a value out of range, so check the row first. The
    // reference points into the loaded list and must not be kept across a load.
    return m_donnees.dettes.at(m_indexes.at(ligne));
}

int DettesFournisseursModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_indexes.size());
}

QStringList DettesFournisseursModele::actions(const DetteFournisseur& dette, bool peutPayer) {
    if (peutPayer && dette.estActive())
        return {QStringLiteral("payer")};
    return {};
}

ContenuCarte DettesFournisseursModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_indexes.size())
        return c;
    const DetteFournisseur& d = dette(ligne);
    const QColor couleur = AffichageFournisseurs::couleurStatut(d.statut);
    const QColor gris = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    const QColor texte = QColor::fromRgb(ModuleTheme::onSurface);
    c.titre = d.fournisseurNom;
    c.badge = BadgeCarte{d.statut, couleur};
    c.lignes << LigneCarte{
        {SegmentCarte{Page::selon("Achat ", "Purchase ") + d.achatReference, gris, false, false, {}}},
        1,
        9.5};
    const auto valeur = [&](const QString& libelle, double montant, const QColor& teinte) {
        return QList<SegmentCarte>{
            SegmentCarte{libelle + QStringLiteral(" : "), gris, false, false, {}},
            SegmentCarte{AffichageFournisseurs::montant(montant), teinte, true, false, {}}};
    };
    const QString blanc = QStringLiteral("     ");
    LigneCarte montants;
    montants.segments << valeur(QStringLiteral("Initial"), d.montantInitial, texte);
    montants.segments << SegmentCarte{blanc, gris, false, false, {}};
    montants.segments << valeur(Page::selon("Payé", "Paid"), d.montantPaye, texte);
    c.lignes << montants;
    c.lignes << LigneCarte{valeur(Page::selon("Reste dû", "Amount due"), d.resteDu, couleur)};
    QString dates = Page::selon("Créée le ", "Created on ") + AffichageFournisseurs::date(d.dateCreation);
    if (d.dateEcheance)
        dates += Page::selon(" · Échéance ", " · Due ") + AffichageFournisseurs::date(*d.dateEcheance);
    c.lignes << LigneCarte{{SegmentCarte{dates, gris, false, false, {}}}, 1, 9.5};
    // m_peutPayer is the right as it stood when the model was built, so the page asks for it again
    // when the action is triggered.
    for (const QString& id : actions(d, m_peutPayer))
        c.actions << ActionCarte{
            id, Glyphes::icone(Glyphes::Glyphe::Billets, QColor::fromRgb(ModuleTheme::primary)),
            Page::selon("Enregistrer un paiement", "Record a payment")};
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

} // namespace zelvan
