/*
 * Lets the user choose, on one card per document line, which products get labels and how many,
 * then passes the choice to the label configuration. m_lignes holds the lines and m_cartes their
 * widgets under the same index; a line is replaced as a whole and majCarte then redraws its card.
 * A line without a code cannot be selected: associerCode first gets it one from the generator, the
 * scanner or the keyboard, then reads the line again. m_occupe marks that work and m_ouverture the
 * opening of the configuration, and continuer waits for both.
 */
#include "catalogue/ui/selection_etiquettes_depuis_document_page.h"

#include "catalogue/code_produit.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/impression_etiquette_depuis_flux_service.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {
using P = PermissionsApplication;
const QColor orange = QColor::fromRgb(ModuleTheme::warning);

// True for 3.0, false for 2.5. floor leaves infinity equal to itself, so without isfinite it would
// count as whole and reach the integer conversion in quantiteDocument.
bool entiere(double q) {
    return std::isfinite(q) && std::floor(q) == q;
}
} // namespace

// Adds one button per offered choice in the order given, which keeps m_entrees parallel to
// m_offerts. An empty list gives a sheet with its title and no button.
FeuilleCodeEtiquette::FeuilleCodeEtiquette(const QList<ChoixCodeEtiquette>& offerts, QWidget* parent)
    : QDialog(parent), m_offerts(offerts) {
    setObjectName(QStringLiteral("label-code-sheet"));
    setModal(true);
    setWindowTitle(Page::selon("Code du produit", "Product code"));
    setMinimumWidth(420);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 10, 20, 18);
    v->setSpacing(8);
    auto* poignee = new QWidget;
    poignee->setObjectName(QStringLiteral("label-code-sheet-handle"));
    poignee->setFixedSize(40, 4);
    poignee->setStyleSheet(StylesPages::fond(QColor::fromRgb(ModuleTheme::divider), 2));
    v->addWidget(poignee, 0, Qt::AlignHCenter);
    auto* titre = new QLabel(
        Page::selon("Ce produit ne possède aucun code actif.", "This product has no active code."));
    titre->setObjectName(QStringLiteral("label-code-sheet-title"));
    titre->setWordWrap(true);
    FormStyle::appliquerPolice(titre, 14, QFont::Bold);
    v->addWidget(titre);
    for (const ChoixCodeEtiquette c : offerts) {
        auto* b = new ZelvanButton(ZelvanButton::Genre::Texte);
        switch (c) {
        case ChoixCodeEtiquette::generer:
            b->setObjectName(QStringLiteral("label-code-generate"));
            b->setText(Page::selon("Générer un code interne", "Generate internal code"));
            b->setIcone(Glyphes::Glyphe::Generer);
            break;
        case ChoixCodeEtiquette::scanner:
            b->setObjectName(QStringLiteral("label-code-scan"));
            b->setText(QStringLiteral("Scanner un code existant"));
            b->setIcone(Glyphes::Glyphe::Scanner);
            break;
        case ChoixCodeEtiquette::saisir:
            b->setObjectName(QStringLiteral("label-code-type"));
            b->setText(QStringLiteral("Saisir un code manuellement"));
            b->setIcone(Glyphes::Glyphe::Clavier);
            break;
        }
        b->setAccessibleName(b->text());
        b->setMinimumHeight(FormStyle::hauteurControle);
        v->addWidget(b);
        m_entrees << b;
        // The choice is stored before accept(), because accept() emits finished and the page's
        // handler reads choix() there. c is captured by value, since the loop variable ends with
        // each turn.
        connect(b, &QPushButton::clicked, this, [this, c] {
            m_choix = c;
            accept();
        });
    }
}

// Finds the button by the position of its choice in m_offerts; a choice that was not offered gives
// null.
ZelvanButton* FeuilleCodeEtiquette::entree(ChoixCodeEtiquette choix) const {
    const auto i = m_offerts.indexOf(choix);
    return i < 0 ? nullptr : m_entrees.at(i);
}

SaisieCodeEtiquetteDialog::SaisieCodeEtiquetteDialog(QWidget* parent)
    : FormDialog(QStringLiteral("label-code-dialog"), QStringLiteral("Saisir un code"), 380, parent),
      m_champ(new TextField) {
    m_champ->setObjectName(QStringLiteral("label-code-field"));
    m_champ->setLibelle(Page::selon("Code produit", "Product code"));
    corps()->addWidget(m_champ);
    setBoutons(QStringLiteral("label-code-cancel"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("label-code-link"), QStringLiteral("Associer"));
    validerSurEntree(m_champ);
    // Put off to the event loop, so it runs after the constructor and the caller's open() have
    // returned. The line edit is the timer's context, so nothing runs if it is deleted first.
    QTimer::singleShot(0, m_champ->lineEdit(), qOverload<>(&QWidget::setFocus));
}

// An empty field is accepted too: the dialog closes with an empty code, which associerCode treats
// like a cancel.
void SaisieCodeEtiquetteDialog::valider() {
    m_code = m_champ->text().trimmed();
    accept();
}

SelectionEtiquettesDepuisDocumentPage::SelectionEtiquettesDepuisDocumentPage(
    ServicesPagesEtiquettes services, const QString& titre, const QString& reference,
    QList<LigneEtiquetteDepuisDocument> lignes, QWidget* parent)
    : Page(parent), m_services(std::move(services)), m_titre(titre), m_reference(reference),
      m_lignes(std::move(lignes)), m_cadre(new ZelvanModuleScaffold), m_labelReference(new QLabel),
      m_note(new QLabel), m_tout(new ZelvanButton(ZelvanButton::Genre::Texte)),
      m_aucun(new ZelvanButton(ZelvanButton::Genre::Texte)),
      m_continuer(new ZelvanButton(ZelvanButton::Genre::Plein)) {
    setObjectName(QStringLiteral("label-selection-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cadre);
    auto* defilement = new CenteredScrollColumn(760);
    auto* colonne = defilement->colonne();
    m_labelReference->setObjectName(QStringLiteral("label-selection-reference"));
    m_labelReference->setTextFormat(Qt::PlainText);
    m_labelReference->setWordWrap(true);
    FormStyle::appliquerPolice(m_labelReference, 16, QFont::DemiBold);
    m_labelReference->setText(m_reference);
    colonne->addWidget(m_labelReference);
    m_note->setObjectName(QStringLiteral("label-selection-note"));
    m_note->setWordWrap(true);
    colonne->addWidget(m_note);
    auto* boutons = new QHBoxLayout;
    m_tout->setObjectName(QStringLiteral("label-selection-all"));
    m_aucun->setObjectName(QStringLiteral("label-selection-none"));
    boutons->addWidget(m_tout);
    boutons->addWidget(m_aucun);
    boutons->addStretch(1);
    colonne->addLayout(boutons);
    // Built in line order, since construireCarte appends to m_cartes and a card is later found by
    // its line's index.
    for (int i = 0; i < m_lignes.size(); ++i)
        construireCarte(colonne, i);
    colonne->addStretch(1);
    m_cadre->setBody(defilement);

    auto* barre = new QWidget;
    auto* b = new QHBoxLayout(barre);
    b->setContentsMargins(16, 10, 16, 12);
    m_continuer->setObjectName(QStringLiteral("label-selection-continue"));
    m_continuer->setIcone(Glyphes::Glyphe::Parametres);
    m_continuer->setMinimumHeight(FormStyle::hauteurControle);
    b->addWidget(m_continuer);
    m_cadre->setBottomBar(barre);
    m_cadre->setBackHandler([this] { terminer(); });

    connect(m_tout, &QPushButton::clicked, this, [this] { selectionnerTout(true); });
    connect(m_aucun, &QPushButton::clicked, this, [this] { selectionnerTout(false); });
    connect(m_continuer, &QPushButton::clicked, this, &SelectionEtiquettesDepuisDocumentPage::continuer);

    m_dialogues.feuilleCode = [](QWidget* page, const QList<ChoixCodeEtiquette>& offerts,
                                 std::function<void(std::optional<ChoixCodeEtiquette>)> choix) {
        auto* feuille = new FeuilleCodeEtiquette(offerts, page);
        feuille->setAttribute(Qt::WA_DeleteOnClose);
        // WA_DeleteOnClose deletes the sheet from the event loop, so it still exists when this
        // handler asks for its choice.
        QObject::connect(feuille, &QDialog::finished, feuille,
                         [feuille, choix](int) { choix(feuille->choix()); });
        feuille->open();
    };
    // A cancelled dialog still answers, with an empty optional. A function passed to setDialogues
    // has to do the same: associerCode has set m_occupe by then and releases it through this
    // answer.
    m_dialogues.saisieCode = [](QWidget* page, std::function<void(std::optional<QString>)> code) {
        auto* dialogue = new SaisieCodeEtiquetteDialog(page);
        dialogue->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialogue, &QDialog::finished, dialogue, [dialogue, code](int r) {
            code(r == QDialog::Accepted ? std::optional<QString>(dialogue->code()) : std::nullopt);
        });
        dialogue->open();
    };
    connectRetranslation();
}

// An empty function leaves the present dialog in place, so a caller may replace just one of the
// two.
void SelectionEtiquettesDepuisDocumentPage::setDialogues(Dialogues dialogues) {
    if (dialogues.feuilleCode)
        m_dialogues.feuilleCode = std::move(dialogues.feuilleCode);
    if (dialogues.saisieCode)
        m_dialogues.saisieCode = std::move(dialogues.saisieCode);
}

// Writes 3.0 as "3" and 2.5 as "2,50", with a decimal comma in both languages.
QString SelectionEtiquettesDepuisDocumentPage::quantiteDocument(double quantite) {
    if (entiere(quantite))
        return QString::number(static_cast<qint64>(quantite));
    return QString::number(quantite, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// Creates the widgets of one card and leaves its texts to majCarte. The handlers keep the index,
// so entries of m_lignes may be replaced but not reordered or removed while the page is open.
void SelectionEtiquettesDepuisDocumentPage::construireCarte(QVBoxLayout* colonne, int index) {
    Carte c;
    c.carte = new Card;
    c.carte->setObjectName(QStringLiteral("label-selection-card-%1").arg(index));
    c.carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c.carte->contenu()->setContentsMargins(16, 12, 16, 12);
    c.carte->contenu()->setSpacing(6);
    c.coche = new QCheckBox;
    c.coche->setObjectName(QStringLiteral("label-selection-check-%1").arg(index));
    FormStyle::appliquerPolice(c.coche, 14, QFont::Bold);
    c.carte->contenu()->addWidget(c.coche);
    c.sousTitre = new QLabel;
    c.sousTitre->setObjectName(QStringLiteral("label-selection-subtitle-%1").arg(index));
    c.sousTitre->setTextFormat(Qt::PlainText);
    c.sousTitre->setContentsMargins(26, 0, 0, 0);
    c.carte->contenu()->addWidget(c.sousTitre);
    c.quantite = new TextField;
    c.quantite->setObjectName(QStringLiteral("label-selection-quantity-%1").arg(index));
    c.quantite->setMaximumWidth(260);
    // Just a hint for on-screen keyboards: other text can still be entered, and continuer does the
    // checking.
    c.quantite->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // The proposed quantity is put in here once. majCarte does not write this text, so a number
    // the user has changed survives a language change, or unticking and ticking the line.
    c.quantite->setText(QString::number(m_lignes.at(index).quantiteProposee()));
    c.carte->contenu()->addWidget(c.quantite);
    c.associer = new ZelvanButton(ZelvanButton::Genre::Contour);
    c.associer->setObjectName(QStringLiteral("label-selection-link-%1").arg(index));
    c.associer->setIcone(Glyphes::Glyphe::ScannerQr);
    c.carte->contenu()->addWidget(c.associer, 0, Qt::AlignLeft);
    c.decimale = new QLabel;
    c.decimale->setObjectName(QStringLiteral("label-selection-decimal-%1").arg(index));
    c.decimale->setWordWrap(true);
    c.decimale->setStyleSheet(StylesPages::couleurTexte(orange));
    c.carte->contenu()->addWidget(c.decimale);
    colonne->addWidget(c.carte);
    connect(c.coche, &QCheckBox::toggled, this, [this, index](bool v) { cocher(index, v); });
    connect(c.associer, &QPushButton::clicked, this, [this, index] { associerCode(index); });
    m_cartes << c;
}

// Brings a card in line with its entry in m_lignes. With a code the card shows the quantity field
// and a usable checkbox; without one it shows the button for linking a code instead.
void SelectionEtiquettesDepuisDocumentPage::majCarte(int index) {
    const LigneEtiquetteDepuisDocument& l = m_lignes.at(index);
    Carte& c = m_cartes[index];
    const bool code = l.codeDisponible();
    {
        // Without the blocker, setChecked would emit toggled, and cocher would call majCarte again
        // from inside itself. The braces end the blocking as soon as the box is set.
        const QSignalBlocker bloque(c.coche);
        c.coche->setChecked(l.selectionne());
    }
    c.coche->setEnabled(code);
    c.coche->setText(l.produit().nom);
    c.coche->setAccessibleName(l.produit().nom);
    c.sousTitre->setText(selon("Quantité du document : ", "Document quantity: ") +
                         quantiteDocument(l.quantiteSource()) + QLatin1Char('\n') +
                         selon("Code : ", "Code: ") +
                         (code ? *l.code() : selon("Aucun code actif", "No active code")));
    c.quantite->setVisible(code);
    c.quantite->setEnabled(l.selectionne());
    c.quantite->setLibelle(selon("Quantité d’étiquettes", "Label quantity"));
    c.associer->setVisible(!code);
    c.associer->setEnabled(!m_occupe);
    c.associer->setText(selon("Créer ou associer un code", "Create or link a code"));
    c.associer->setAccessibleName(c.associer->text());
    // Shown for a document quantity such as 2.5, which cannot serve as a number of labels; 12.0
    // hides it.
    c.decimale->setVisible(!entiere(l.quantiteSource()));
    c.decimale->setText(selon("Quantité décimale : 1 étiquette est proposée par défaut et reste modifiable.",
                              "Decimal quantity: 1 label is suggested by default and can be changed."));
}

// Applies m_occupe to the buttons that depend on it without redrawing the cards. It has to follow
// a change of that flag.
void SelectionEtiquettesDepuisDocumentPage::majBoutons() {
    m_continuer->setEnabled(!m_occupe);
    for (int i = 0; i < m_cartes.size(); ++i)
        m_cartes[i].associer->setEnabled(!m_occupe);
}

void SelectionEtiquettesDepuisDocumentPage::retranslate() {
    m_cadre->setTitle(m_titre);
    m_note->setText(
        selon("La quantité d’étiquettes correspond au nombre d’autocollants à imprimer, pas au stock "
              "du produit.",
              "The label quantity is the number of stickers to print, not the product stock."));
    m_tout->setText(selon("Tout sélectionner", "Select all"));
    m_tout->setAccessibleName(m_tout->text());
    m_aucun->setText(selon("Tout désélectionner", "Deselect all"));
    m_aucun->setAccessibleName(m_aucun->text());
    m_continuer->setText(selon("Configurer les étiquettes", "Configure labels"));
    m_continuer->setAccessibleName(m_continuer->text());
    for (int i = 0; i < m_cartes.size(); ++i)
        majCarte(i);
    majBoutons();
}

// This accessor and the ones after it do not check the index, which must lie between 0 and the
// number of lines minus one.
QCheckBox* SelectionEtiquettesDepuisDocumentPage::caseLigne(int i) const {
    return m_cartes.at(i).coche;
}
TextField* SelectionEtiquettesDepuisDocumentPage::champQuantite(int i) const {
    return m_cartes.at(i).quantite;
}
ZelvanButton* SelectionEtiquettesDepuisDocumentPage::boutonAssocier(int i) const {
    return m_cartes.at(i).associer;
}
QLabel* SelectionEtiquettesDepuisDocumentPage::noteDecimale(int i) const {
    return m_cartes.at(i).decimale;
}
QLabel* SelectionEtiquettesDepuisDocumentPage::sousTitre(int i) const {
    return m_cartes.at(i).sousTitre;
}

// copyWith gives a line with the wanted selection, forced to false when there is no code. majCarte
// then sets the box from the line, so a tick that was not granted disappears again.
void SelectionEtiquettesDepuisDocumentPage::cocher(int index, bool valeur) {
    if (index < 0 || index >= m_lignes.size())
        return;
    m_lignes[index] = m_lignes.at(index).copyWith(valeur && m_lignes.at(index).codeDisponible());
    majCarte(index);
}

// Lines without a code stay unselected: with ten lines of which three have no code, selecting all
// leaves seven selected.
void SelectionEtiquettesDepuisDocumentPage::selectionnerTout(bool valeur) {
    for (int i = 0; i < m_lignes.size(); ++i) {
        m_lignes[i] = m_lignes.at(i).copyWith(valeur && m_lignes.at(i).codeDisponible());
        majCarte(i);
    }
}

// Takes an exception_ptr so that failures caught on the spot and those brought back by a
// background task are shown alike.
void SelectionEtiquettesDepuisDocumentPage::message(std::exception_ptr erreur) {
    MessageBar::show(this, BackgroundTask::message(std::move(erreur)), MessageBar::Kind::Error);
}

void SelectionEtiquettesDepuisDocumentPage::continuer() {
    // One opening at a time: a second press while the configuration is being opened does nothing.
    if (m_occupe || m_ouverture)
        return;
    QList<LigneEtiquetteProduit> lignes;
    for (int i = 0; i < m_lignes.size(); ++i) {
        const LigneEtiquetteDepuisDocument& l = m_lignes.at(i);
        // An unselected line is skipped before its quantity is read, so a bad number left there
        // does not block the others.
        if (!l.selectionne())
            continue;
        bool ok = false;
        const int n = m_cartes.at(i).quantite->text().trimmed().toInt(&ok);
        // toInt fails on an empty field, on letters and on "2.5"; the range test turns away 0 and
        // 10001. The first bad line ends the method, and as the lines gathered so far are in a
        // local list, nothing has been opened or changed.
        if (!ok || n < 1 || n > 10000) {
            MessageBar::show(this,
                             selon("La quantité de ", "The quantity for ") + l.produit().nom +
                                 selon(" doit être un entier entre 1 et 10 000.",
                                       " must be a whole number between 1 and 10,000."),
                             MessageBar::Kind::Error);
            return;
        }
        try {
            lignes << l.versLigne(n);
        } catch (...) {
            message(std::current_exception());
            return;
        }
    }
    if (lignes.isEmpty()) {
        MessageBar::show(
            this, selon("Sélectionnez au moins une ligne imprimable.", "Select at least one printable line."),
            MessageBar::Kind::Error);
        return;
    }
    // Set before the call, since a callback may come before the call returns. Both callbacks clear
    // it, and until one of them runs the button does nothing. They hold a guarded pointer because
    // the page may have closed meanwhile.
    m_ouverture = true;
    QPointer<SelectionEtiquettesDepuisDocumentPage> garde(this);
    ouvrirConfigurationEtiquettes(
        m_services, this, lignes,
        [garde] {
            if (garde)
                garde->m_ouverture = false;
        },
        [garde](const QString& texte) {
            if (!garde)
                return;
            garde->m_ouverture = false;
            MessageBar::show(garde, texte, MessageBar::Kind::Error);
        });
}

// Lists the choices in the order in which the sheet shows them. Generating needs two permissions,
// and scanning also needs a scanner function in the services. With codesProduitsCreer alone the
// list holds just saisir; with codesProduitsGenerer alone it is empty.
QList<ChoixCodeEtiquette> SelectionEtiquettesDepuisDocumentPage::choixOfferts() const {
    PermissionAuthorizer& a = m_services.autorisations;
    QList<ChoixCodeEtiquette> offerts;
    if (a.peut(P::codesProduitsGenerer) && a.peut(P::codesProduitsCreer))
        offerts << ChoixCodeEtiquette::generer;
    if (a.peut(P::codesProduitsScanner) && m_services.scanner)
        offerts << ChoixCodeEtiquette::scanner;
    if (a.peut(P::codesProduitsCreer))
        offerts << ChoixCodeEtiquette::saisir;
    return offerts;
}

// Works in steps: the sheet for the choice, a scan or typed entry if chosen, then the background
// task. Once m_occupe is set, the branches lead to lancer, whose two endings clear the flag; a
// branch that returned without calling it would leave the page blocked.
void SelectionEtiquettesDepuisDocumentPage::associerCode(int index) {
    if (m_occupe || index < 0 || index >= m_lignes.size())
        return;
    QPointer<SelectionEtiquettesDepuisDocumentPage> garde(this);
    m_dialogues.feuilleCode(this, choixOfferts(), [garde, index](std::optional<ChoixCodeEtiquette> choix) {
        // Leaving the sheet without a choice needs no clean-up, as m_occupe has not been set yet.
        if (!garde || !choix)
            return;
        SelectionEtiquettesDepuisDocumentPage* page = garde;
        page->m_occupe = true;
        page->majBoutons();
        // Copied out of the line, so that the task does not have to read m_lignes. flux is
        // captured by reference, so the service has to outlive the task.
        const Produit produit = page->m_lignes.at(index).produit();
        const double source = page->m_lignes.at(index).quantiteSource();
        ImpressionEtiquetteDepuisFluxService& flux = page->m_services.flux;
        // The code operation when there is one, then the line read again in every case.
        const auto lancer = [garde, index, produit, source, &flux](std::function<void()> operation) {
            if (!garde)
                return;
            BackgroundTask::lancer<LigneEtiquetteDepuisDocument>(
                garde,
                [operation, produit, source, &flux] {
                    // Both steps belong to one task, in this order, so the line is read after the
                    // code has been linked. If the operation throws, the line is not read again
                    // and the page keeps the one it had.
                    if (operation)
                        operation();
                    return flux.preparerLigneDocument(produit, source);
                },
                [garde, index](const LigneEtiquetteDepuisDocument& ligne) {
                    garde->m_lignes[index] = ligne;
                    // Cleared before the redraw, since majCarte and majBoutons enable their
                    // buttons from it.
                    garde->m_occupe = false;
                    garde->majCarte(index);
                    garde->majBoutons();
                },
                [garde](std::exception_ptr erreur) {
                    garde->message(erreur);
                    garde->m_occupe = false;
                    garde->majBoutons();
                });
        };
        switch (*choix) {
        case ChoixCodeEtiquette::generer:
            lancer([&flux, produit] { flux.genererEtAssocierCodeInterne(produit); });
            break;
        case ChoixCodeEtiquette::scanner:
            page->m_services.scanner(page, [lancer, produit,
                                            &flux](std::optional<ScanCodeProduitResultat> lu) {
                if (!lu) {
                    // No code came back. The empty operation just reads the line again, which also
                    // brings m_occupe back to false.
                    lancer({});
                    return;
                }
                // The origin depends on how the code was obtained: "FABRICANT" for the camera,
                // "MANUEL" for any other source. The type comes with the scan result.
                const QString origine = lu->source == SourceScanProduit::camera ? QStringLiteral("FABRICANT")
                                                                                : QStringLiteral("MANUEL");
                lancer([&flux, produit, lu, origine] {
                    flux.associerCode(lu->code, produit, origine, lu->type);
                });
            });
            break;
        case ChoixCodeEtiquette::saisir:
            page->m_dialogues.saisieCode(page, [lancer, produit, &flux](std::optional<QString> texte) {
                if (!texte || texte->isEmpty()) {
                    lancer({});
                    return;
                }
                const QString code = *texte;
                // Typed text comes without a type, unlike a scan result, so the type is derived
                // from the code itself. This happens inside the task, where an exception ends in
                // the same error handler as a failed link.
                lancer([&flux, produit, code] {
                    flux.associerCode(code, produit, QStringLiteral("MANUEL"),
                                      CodeProduitService::detecterTypeCode(code));
                });
            });
            break;
        }
    });
}

} // namespace zelvan
