/*
 * Turns suppliers and their purchase figures into the content of painted cards. remplacer swaps in
 * the result of a whole load, while rafraichir changes only the edit right; both reset the model,
 * so an attached view asks again for what it shows. contenu joins a supplier to its figures by id
 * and takes its text from lignes, which is static and depends on its arguments alone.
 */
#include "purchasing/ui/fournisseurs_modele.h"

#include "purchasing/ui/affichage_achats.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

FournisseursModele::FournisseursModele(QObject* parent) : CardListModel(parent) {}

void FournisseursModele::remplacer(QList<Fournisseur> fournisseurs,
                                   QHash<qint64, StatistiquesFournisseur> statistiques, bool modifiable,
                                   bool montantsVisibles) {
    // All four fields change inside one reset, so a view never pairs new suppliers with old
    // figures or rights.
    beginResetModel();
    m_fournisseurs = std::move(fournisseurs);
    m_statistiques = std::move(statistiques);
    m_modifiable = modifiable;
    m_montantsVisibles = montantsVisibles;
    endResetModel();
}

void FournisseursModele::rafraichir(bool modifiable) {
    beginResetModel();
    m_modifiable = modifiable;
    endResetModel();
}

int FournisseursModele::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a card, and a card has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_fournisseurs.size());
}

QStringList FournisseursModele::lignes(const Fournisseur& f, const StatistiquesFournisseur& s,
                                       bool montantsVisibles) {
    QStringList contact;
    // An absent or blank value is skipped, so no stray separator appears: no contact and a phone
    // of " 123 " gives "123". The result has three entries whatever is missing, in keeping with
    // hauteursUniformes.
    for (const auto& valeur : {f.contactPrincipal, f.telephone})
        if (valeur && !valeur->trimmed().isEmpty())
            contact << valeur->trimmed();
    // These card texts stay French in both languages.
    return {contact.isEmpty() ? QStringLiteral("Aucun contact") : contact.join(QStringLiteral(" · ")),
            montantsVisibles ? QString::number(s.nombreAchats) + QStringLiteral(" bon(s) · ") +
                                   AffichageAchats::fcfa(s.montantTotal)
                             : QString::number(s.nombreAchats) + QStringLiteral(" bon(s)"),
            QStringLiteral("Dernier achat : ") + AffichageAchats::dateCourte(s.dernierAchat)};
}

ContenuCarte FournisseursModele::contenu(int ligne) const {
    const Fournisseur& f = m_fournisseurs.at(ligne);
    ContenuCarte c;
    c.titre = f.nom;
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    // A supplier missing from the hash gets default-constructed figures instead of an error; one
    // without an id is looked up under 0.
    for (const QString& texte : lignes(f, m_statistiques.value(f.id.value_or(0)), m_montantsVisibles)) {
        LigneCarte l;
        SegmentCarte s;
        s.texte = texte;
        s.couleur = secondaire;
        l.segments << s;
        c.lignes << l;
    }
    // The same 40 is passed in vignette; change both together.
    c.coteVignette = 40;
    c.activable = true;
    if (m_modifiable)
        c.actions << ActionCarte{
            QStringLiteral("edit"),
            Glyphes::icone(Glyphes::Glyphe::Modifier, QColor::fromRgb(ModuleTheme::primary)),
            Page::selon(QStringLiteral("Modifier"), QStringLiteral("Edit"))};
    return c;
}

QPixmap FournisseursModele::vignette(int) const {
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Entreprise, QColor::fromRgb(ModuleTheme::primary), 40);
}

} // namespace zelvan
