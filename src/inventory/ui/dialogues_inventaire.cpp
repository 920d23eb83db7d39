/*
 * The dialogs used while a draft is made and filled: its general observation, the count of one
 * line, and the choice of a product to add. Each keeps its answer in itself, and the caller reads
 * it once the dialog is accepted. The product picker passes each change of the search text to
 * CandidatsProduitModele, which keeps the ranks of the matching candidates, and then chooses
 * between the list and an empty message.
 */
#include "inventory/ui/dialogues_inventaire.h"

#include "inventory/tableau_bord_inventaire.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/form_style.h"
#include "ui/forms/search_field.h"
#include "ui/forms/text_field.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace zelvan {

// No text is required: valider accepts at once, and observation() reads the field itself.
NouvelInventaireDialog::NouvelInventaireDialog(QWidget* parent)
    : FormDialog(QStringLiteral("new-inventory-dialog"), Page::selon("Nouvel inventaire", "New inventory"),
                 460, parent),
      m_observation(new ChampMultiligne(3)) {
    m_observation->setObjectName(QStringLiteral("new-inventory-observation"));
    m_observation->setLibelle(
        Page::selon("Observation générale (facultative)", "General observation (optional)"));
    corps()->addWidget(m_observation);
    setBoutons(QStringLiteral("new-inventory-cancel"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("new-inventory-create"), Page::selon("Créer le brouillon", "Create draft"));
    m_observation->editeur()->setFocus();
}

QString NouvelInventaireDialog::observation() const {
    return m_observation->text();
}

// Opens on the line's present values, so a count can be corrected as well as entered. The frozen
// stock is a plain label and cannot be edited.
ComptageDialog::ComptageDialog(const DetailInventaire& ligne, QWidget* parent)
    : FormDialog(QStringLiteral("inventory-count-dialog"), ligne.produitNom, 440, parent),
      m_stock(new TextField), m_observation(new ChampMultiligne(2)) {
    auto* fige = new QLabel(Page::selon("Stock théorique figé : ", "Frozen theoretical stock: ") +
                            formaterDecimalSimple(ligne.stockTheorique));
    fige->setObjectName(QStringLiteral("inventory-count-frozen"));
    fige->setTextFormat(Qt::PlainText);
    corps()->addWidget(fige);
    m_stock->setObjectName(QStringLiteral("inventory-count-quantity"));
    m_stock->setLibelle(Page::selon("Stock physique", "Physical stock"));
    // Refuses letters and the minus sign as the user types, but still lets through an empty field
    // or "1,2.3", so valider has to read the number again.
    m_stock->lineEdit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.,]*")), m_stock->lineEdit()));
    m_stock->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // A line not yet counted leaves the field empty rather than at 0, because 0 is a valid count.
    if (ligne.stockPhysique)
        m_stock->setText(formaterDecimalSimple(*ligne.stockPhysique));
    corps()->addWidget(m_stock);
    m_observation->setObjectName(QStringLiteral("inventory-count-observation"));
    m_observation->setLibelle(Page::selon("Observation (facultative)", "Note (optional)"));
    m_observation->setText(ligne.observation.value_or(QString()));
    corps()->addWidget(m_observation);
    setBoutons(QStringLiteral("inventory-count-cancel"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("inventory-count-save"), Page::selon("Enregistrer", "Save"));
    validerSurEntree(m_stock);
    m_stock->lineEdit()->setFocus();
    // With the old count selected, the first key typed replaces it.
    m_stock->lineEdit()->selectAll();
}

QString ComptageDialog::erreur() const {
    return m_stock->erreur();
}

// A text that gives no quantity puts the message on the field and leaves the dialog open.
// m_resultat is filled only just before accept, so it stays empty after a cancel.
void ComptageDialog::valider() {
    const std::optional<double> quantite = lireQuantiteComptage(m_stock->text());
    if (!quantite) {
        const QString message = Page::selon("Saisissez un nombre positif ou nul.",
                                            "Enter a number greater than or equal to zero.");
        m_stock->setErreur(message);
        return;
    }
    m_resultat = ComptageSaisi{*quantite, m_observation->text()};
    accept();
}

// The icon is drawn once and shared by all rows. The first filtering, with an empty search, fills
// the list before a view is attached.
CandidatsProduitModele::CandidatsProduitModele(const CandidatsSelectionProduit& candidats, QObject* parent)
    : CardListModel(parent), m_candidats(candidats),
      m_icone(Glyphes::pastilleTeintee(Glyphes::Glyphe::Boite, QColor::fromRgb(ModuleTheme::primary), 36)) {
    filtrer({});
}

// Narrows the candidates to the search text. The previous key and ranks are handed to affiner as a
// starting point; the first call has no earlier result and passes empty ones.
void CandidatsProduitModele::filtrer(const QString& recherche) {
    QString cle;
    QList<int> rangs = m_initialise ? m_candidats.affiner(recherche, m_cle, m_rangs, &cle)
                                    : m_candidats.affiner(recherche, QString(), {}, &cle);
    // Stored even when the ranks do not change: they are then the result for the new key as well,
    // and the next call must receive a matching pair.
    m_cle = cle;
    // A keystroke that keeps the same candidates (a space, a letter every one of them holds)
    // leaves the list as it is, its scroll position and current card with it.
    if (m_initialise && rangs == m_rangs)
        return;
    // Until this is set the comparison above is skipped, so the first call goes through the reset
    // even when no candidate is found and both lists are empty.
    m_initialise = true;
    beginResetModel();
    m_rangs = std::move(rangs);
    endResetModel();
}

// Goes from row to rank to product: with ranks 4 and 9 kept, row 1 is the candidate at position 9.
// The row is not checked, so callers must do it, as contenu and choisir do.
const Produit& CandidatsProduitModele::produit(int ligne) const {
    return m_candidats.produits()[m_rangs[ligne]];
}

int CandidatsProduitModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rangs.size());
}

// A row outside the list gives a blank card. The unit is appended to the stock text instead of
// taking a line of its own, so every card has one line, in keeping with hauteursUniformes.
ContenuCarte CandidatsProduitModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_rangs.size())
        return c;
    const Produit& p = produit(ligne);
    c.titre = p.nom;
    QString stock =
        Page::selon("Stock actuel", "Current stock") + QStringLiteral(" : ") + formaterDecimalSimple(p.stock);
    if (!p.unite.trimmed().isEmpty())
        stock += QLatin1Char(' ') + p.unite.trimmed();
    c.lignes << LigneCarte{
        {SegmentCarte{stock, QColor::fromRgb(ModuleTheme::onSurfaceVariant), false, false, {}}}};
    // The same 36 as the icon drawn in the constructor; change both together.
    c.coteVignette = 36;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

QPixmap CandidatsProduitModele::vignette(int) const {
    return m_icone;
}

SelectionProduitDialog::SelectionProduitDialog(const CandidatsSelectionProduit& candidats, int hauteur,
                                               QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("inventory-product-picker"));
    setModal(true);
    setWindowTitle(Page::selon("Ajouter un produit actif", "Add active product"));
    setMinimumWidth(520);
    resize(640, hauteur);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    auto* titre = new QLabel(windowTitle());
    titre->setObjectName(QStringLiteral("inventory-product-picker-title"));
    FormStyle::appliquerPolice(titre, 15, QFont::Bold);
    layout->addWidget(titre);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("inventory-product-picker-search"));
    m_recherche->setIndication(Page::selon("Nom ou code-barres", "Name or barcode"));
    layout->addWidget(m_recherche);
    m_liste = new ModelCardListView(900);
    m_liste->setObjectName(QStringLiteral("inventory-product-picker-list"));
    m_modele = new CandidatsProduitModele(candidats, this);
    m_liste->setModele(m_modele);
    m_liste->setIconeVide(Glyphes::Glyphe::Boite, QColor(0x90, 0xA4, 0xAE), 48);
    layout->addWidget(m_liste, 1);
    // The filter must run first, since afficher decides from the row count it leaves.
    connect(m_recherche, &SearchField::texteModifie, this, [this](const QString& texte) {
        m_modele->filtrer(texte);
        afficher();
    });
    connect(m_liste, &ModelCardListView::carteActivee, this, &SelectionProduitDialog::choisir);
    // Down from the search goes to the list, so that a product is picked without the mouse.
    setTabOrder(m_recherche->lineEdit(), m_liste->vueListe());
    // Needed once here, as the model's first filtering took place in its constructor, before the
    // search field was connected.
    afficher();
    m_recherche->lineEdit()->setFocus();
}

// Takes a copy of the product, which therefore does not depend on the model or on later filtering.
// A row outside the list is ignored and the dialog stays open.
void SelectionProduitDialog::choisir(int ligne) {
    if (ligne < 0 || ligne >= m_modele->rowCount())
        return;
    m_choisi = m_modele->produit(ligne);
    accept();
}

// The empty message serves both cases: no candidates at all, and none that match the search.
void SelectionProduitDialog::afficher() {
    if (m_modele->rowCount() == 0)
        m_liste->afficherVide(Page::selon("Aucun produit disponible.", "No product available."));
    else
        m_liste->afficherElements();
}

} // namespace zelvan
