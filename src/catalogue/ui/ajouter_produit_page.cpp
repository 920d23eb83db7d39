/*
 * Shows the form for a new or an existing product and saves what it reads. The widgets are built
 * once, filled, then labelled by `retranslate`, which also serves as the refresh when the detected
 * code type or the active switch changes. Saving reads the fields on the UI thread into a
 * `Produit`, hands a copy to a background task and closes the page with the result, after an
 * optional label step for a creation. The actions on associated codes run as tasks of their own
 * and take effect without waiting for a save.
 */
#include "catalogue/ui/ajouter_produit_page.h"

#include "catalogue/code_produit_service.h"
#include "catalogue/impression_etiquette_depuis_flux_service.h"
#include "catalogue/produit_service.h"
#include "catalogue/quantite_x2.h"
#include "platform/selecteur_image.h"
#include "security/security_context_service.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/responsive_row.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/status_chip.h"
#include "ui/navigator.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

// Side of the square preview, also passed on when the picture is read. The placeholder's rectangle
// in `majApercu` is written for 150 and has to change with it.
constexpr int kCoteApercu = 150;

// `nom` is the key that `champ` searches for and the end of the widget's object name. It is
// decoded as Latin-1 and the labels as UTF-8, so accents belong in the labels only.
struct DefinitionChamp {
    const char* nom;
    const char* fr;
    const char* en;
};

// The field labels; the ones the product's own words name are French in both languages.
const DefinitionChamp kChamps[] = {
    {"nom", "Nom du produit", "Nom du produit"},
    {"code", "Code-barres ou QR Code", "Code-barres ou QR Code"},
    {"prixAchat", "Prix d’achat", "Prix d’achat"},
    {"prixVente", "Prix de vente", "Prix de vente"},
    {"quantite", "Quantité", "Quantity"},
    {"categorie", "Catégorie", "Catégorie"},
    {"unite", "Unité", "Unité"},
    {"marque", "Marque", "Marque"},
    {"emplacement", "Emplacement", "Emplacement"},
    {"stockMinimum", "Stock minimum", "Minimum stock"},
    {"stockMaximum", "Stock maximum", "Maximum stock"},
};

// A value typed in the form that cannot be accepted. Its type is what lets the handlers tell a
// typing mistake from any other failure.
class ErreurSaisie : public std::runtime_error {
public:
    // The sentence is kept as a QString beside the narrow copy for `what()`, so it is shown
    // exactly as built, accents included.
    explicit ErreurSaisie(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString m_message;
};

} // namespace

std::optional<double> lireDecimalFormulaire(const QString& texte) {
    return DisplayFormats::lireNombre(texte);
}

std::optional<double> AjouterProduitPage::lireDecimal(const QString& texte) {
    return lireDecimalFormulaire(texte);
}

// The whole trimmed text must be a base-ten integer that fits in 64 bits: " 12 " gives 12, while
// an empty text, "2,5" or an overflowing number gives nullopt, never a partial value.
std::optional<qint64> AjouterProduitPage::lireEntier(const QString& texte) {
    bool ok = false;
    const qint64 valeur = texte.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(valeur) : std::nullopt;
}

AjouterProduitPage::AjouterProduitPage(ServicesFormulaireProduit services, std::optional<Produit> produit,
                                       const QString& codeInitial, QWidget* parent)
    : Page(parent), m_services(std::move(services)), m_produit(std::move(produit)),
      m_codeInitial(codeInitial) {
    setObjectName(QStringLiteral("ajouter-produit-page"));
    // This order matters: `remplir` writes through `champ` and the switches without testing for
    // null, so the widgets must exist before it runs.
    construire();
    remplir();
    connectRetranslation();
    m_squelette.afficherChargement(false);
    // Codes are loaded by product id, which a new product lacks. The same test decides in
    // `construire` whether the codes card exists.
    if (m_produit && m_produit->id) {
        chargerCodes();
    }
}

AjouterProduitPage::~AjouterProduitPage() = default;

bool AjouterProduitPage::peut(const char* code) const {
    return m_services.securite.peut(QString::fromLatin1(code));
}

// The key must match `kChamps` exactly. An unknown name gives nullptr, which the callers here use
// without a test, so renaming a key means changing its uses too.
TextField* AjouterProduitPage::champ(const QString& nom) const {
    for (const auto& [n, c] : m_champs) {
        if (n == nom) {
            return c;
        }
    }
    return nullptr;
}

QToolButton* AjouterProduitPage::bouton(const QString& objectName) const {
    return findChild<QToolButton*>(objectName);
}

// Runs once, from the constructor. The codes card is made only for a stored product; the methods
// that reach its widgets test for them first, and new code must do the same.
void AjouterProduitPage::construire() {
    m_squelette.remplir(this);
    auto* colonne = m_squelette.colonne()->colonne();
    colonne->setSpacing(14);

    auto* ligne = new QHBoxLayout;
    ligne->setSpacing(20);
    colonne->addLayout(ligne);

    // The picture column.
    auto* image = new QVBoxLayout;
    image->setSpacing(10);
    m_apercu = new QLabel;
    m_apercu->setObjectName(QStringLiteral("product-image-preview"));
    m_apercu->setFixedSize(kCoteApercu, kCoteApercu);
    m_apercu->setAlignment(Qt::AlignCenter);
    m_boutonImage = new OutlinedButton;
    m_boutonImage->setObjectName(QStringLiteral("product-image-add"));
    connect(m_boutonImage, &QPushButton::clicked, this, &AjouterProduitPage::ouvrirChoixImage);
    image->addWidget(m_apercu, 0, Qt::AlignHCenter);
    image->addWidget(m_boutonImage, 0, Qt::AlignHCenter);
    image->addStretch(1);
    ligne->addLayout(image);

    auto* champs = new QVBoxLayout;
    champs->setSpacing(12);
    ligne->addLayout(champs, 1);

    // Registers the widget under its key. The fields are all made before any is placed, so the
    // layout below can take them by name in an order of its own.
    const auto creer = [this](const char* nom) {
        auto* c = new TextField;
        c->setObjectName(QStringLiteral("product-form-") + QString::fromLatin1(nom));
        m_champs.append({QString::fromLatin1(nom), c});
        return c;
    };
    for (const auto& d : kChamps) {
        creer(d.nom);
    }

    champs->addWidget(champ(QStringLiteral("nom")));

    // The code with its four actions beside it, each a focusable button named by its tooltip.
    auto* ligneCode = new QHBoxLayout;
    ligneCode->setSpacing(4);
    ligneCode->addWidget(champ(QStringLiteral("code")), 1);
    // The member function pointer lets the four buttons share one construction. Each one joins
    // `m_actionsCode`, the list `setEnregistrement` walks to disable them during a save.
    const auto action = [&](const char* id, Glyphes::Glyphe glyphe, void (AjouterProduitPage::*methode)()) {
        auto* b = new QToolButton;
        b->setObjectName(QString::fromLatin1(id));
        b->setIcon(Glyphes::icone(glyphe, QColor::fromRgb(ModuleTheme::primary)));
        b->setIconSize(QSize(20, 20));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::StrongFocus);
        connect(b, &QToolButton::clicked, this, methode);
        ligneCode->addWidget(b, 0, Qt::AlignBottom);
        m_actionsCode << b;
    };
    action("product-code-scan", Glyphes::Glyphe::Scanner, &AjouterProduitPage::scanner);
    action("product-code-generate", Glyphes::Glyphe::Generer, &AjouterProduitPage::genererCode);
    action("product-code-verify", Glyphes::Glyphe::Verifier, &AjouterProduitPage::verifierCode);
    action("product-code-copy", Glyphes::Glyphe::Copier, &AjouterProduitPage::copierCode);
    if (!m_services.scanner) {
        bouton(QStringLiteral("product-code-scan"))->hide();
    }
    champs->addLayout(ligneCode);
    m_labelType = new QLabel;
    m_labelType->setObjectName(QStringLiteral("product-code-type"));
    m_labelType->setTextFormat(Qt::PlainText);
    champs->addWidget(m_labelType);
    // The type follows the text as it changes. Code that sets both the field and a type it already
    // knows must set the type last, or this detection could replace it.
    connect(champ(QStringLiteral("code")), &TextField::texteModifie, this, [this](const QString& texte) {
        m_typeDetecte = CodeProduitService::detecterTypeCode(texte);
        retranslate();
    });

    // The associated codes of an edited product.
    if (m_produit && m_produit->id) {
        auto* carte = new Card;
        carte->setObjectName(QStringLiteral("product-codes-card"));
        carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        carte->contenu()->setContentsMargins(16, 12, 16, 12);
        carte->contenu()->setSpacing(8);
        m_titreCodes = new QLabel;
        m_titreCodes->setStyleSheet(StylesPages::poids(600));
        carte->contenu()->addWidget(m_titreCodes);
        m_lignesCodes = new QVBoxLayout;
        m_lignesCodes->setSpacing(6);
        carte->contenu()->addLayout(m_lignesCodes);
        m_ajouterCode = new OutlinedButton;
        m_ajouterCode->setObjectName(QStringLiteral("product-codes-add"));
        m_ajouterCode->setVisible(peut("codes_produits.creer") && m_services.scanner);
        connect(m_ajouterCode, &QPushButton::clicked, this, &AjouterProduitPage::ajouterCodeSecondaire);
        carte->contenu()->addWidget(m_ajouterCode, 0, Qt::AlignLeft);
        m_carteCodes = carte;
        champs->addWidget(carte);
    }

    TextField* prixAchat = champ(QStringLiteral("prixAchat"));
    prixAchat->setVisible(peut("finances.prix_achat"));
    champs->addWidget(prixAchat);
    champs->addWidget(champ(QStringLiteral("prixVente")));
    champs->addWidget(champ(QStringLiteral("quantite")));
    champs->addWidget(champ(QStringLiteral("categorie")));

    auto* ligneUnite = new QHBoxLayout;
    ligneUnite->setSpacing(4);
    ligneUnite->addWidget(champ(QStringLiteral("unite")), 1);
    m_unites = new QToolButton;
    m_unites->setObjectName(QStringLiteral("product-unit-suggestions"));
    m_unites->setIcon(Glyphes::icone(Glyphes::Glyphe::MenuPoints, QColor::fromRgb(ModuleTheme::primary)));
    m_unites->setAutoRaise(true);
    m_unites->setPopupMode(QToolButton::InstantPopup);
    // `setMenu` does not take ownership, so the button is given as the parent and frees the menu
    // with itself.
    auto* menu = new QMenu(m_unites);
    for (const char* u : {"Pièce", "kg", "g", "Litre", "Carton", "Bouteille", "Sachet"}) {
        const QString unite = QString::fromUtf8(u);
        menu->addAction(unite, this, [this, unite] {
            // A suggestion replaces the whole text, and the cursor goes to its end so that typing
            // can go on. The field stays free text: a unit outside this list is accepted as well.
            TextField* c = champ(QStringLiteral("unite"));
            c->setText(unite);
            c->lineEdit()->setCursorPosition(static_cast<int>(unite.size()));
        });
    }
    m_unites->setMenu(menu);
    ligneUnite->addWidget(m_unites, 0, Qt::AlignBottom);
    champs->addLayout(ligneUnite);
    champs->addWidget(champ(QStringLiteral("marque")));
    champs->addWidget(champ(QStringLiteral("emplacement")));

    m_stocks = new ResponsiveRow(430);
    m_stocks->ajouter(champ(QStringLiteral("stockMinimum")));
    m_stocks->ajouter(champ(QStringLiteral("stockMaximum")));
    champs->addWidget(m_stocks);

    auto* interrupteurs = new Card;
    interrupteurs->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    interrupteurs->contenu()->setContentsMargins(16, 8, 16, 8);
    interrupteurs->contenu()->setSpacing(4);
    m_suiviLots = new SwitchRow;
    m_suiviLots->setObjectName(QStringLiteral("product-batch-tracking"));
    m_venteDemiUnite = new SwitchRow;
    m_venteDemiUnite->setObjectName(QStringLiteral("product-half-units"));
    m_actif = new SwitchRow;
    m_actif->setObjectName(QStringLiteral("product-active"));
    interrupteurs->contenu()->addWidget(m_suiviLots);
    interrupteurs->contenu()->addWidget(m_venteDemiUnite);
    interrupteurs->contenu()->addWidget(m_actif);
    champs->addWidget(interrupteurs);
    connect(m_suiviLots, &SwitchRow::bascule, this, [this](bool on) {
        // A batch-tracked product gets its stock with its first batch, so a new one starts at 0.
        // An existing product is left out: its displayed stock would turn into 0 and be read back
        // at saving. Switching tracking off again unlocks the field but leaves the 0 in it.
        if (on && !m_produit) {
            champ(QStringLiteral("quantite"))->setText(QStringLiteral("0"));
        }
        majQuantite();
    });
    // The subtitle of this switch depends on its state, so the texts are set again.
    connect(m_actif, &SwitchRow::bascule, this, [this] { retranslate(); });

    m_enregistrer = new PrimaryButton;
    m_enregistrer->setObjectName(QStringLiteral("product-form-save"));
    connect(m_enregistrer, &QPushButton::clicked, this, &AjouterProduitPage::enregistrer);
    champs->addWidget(m_enregistrer);
    // The helper tells the page when a save starts or ends, and `setEnregistrement` then locks or
    // frees the buttons.
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(
        *this, *m_enregistrer, [this] { setEnregistrement(m_sauvegarde->enCours()); });
    // A field the form could not read is named in the page's own sentence.
    m_sauvegarde->setTraitementEchec([this](const std::exception& erreur) {
        // An ErreurSaisie already holds a sentence in the display language, so it is shown as it
        // is; other exceptions go through `showFailure`.
        if (const auto* saisie = dynamic_cast<const ErreurSaisie*>(&erreur)) {
            MessageBar::show(this, selon("Erreur : ", "Error: ") + saisie->m_message,
                             MessageBar::Kind::Error);
        } else {
            MessageBar::showFailure(this, selon("Erreur : ", "Error: "), erreur);
        }
    });
    colonne->addStretch(1);
}

void AjouterProduitPage::remplir() {
    const auto texte = [this](const char* nom, const QString& valeur) {
        champ(QString::fromLatin1(nom))->setText(valeur);
    };
    if (!m_produit) {
        // `lireEntier` refuses an empty text, so without these zeros a user who ignores the two
        // limits could not save.
        texte("stockMinimum", QStringLiteral("0"));
        texte("stockMaximum", QStringLiteral("0"));
        texte("code", m_codeInitial);
        m_typeDetecte = CodeProduitService::detecterTypeCode(m_codeInitial);
        m_actif->setChecked(true);
    } else {
        const Produit& p = *m_produit;
        texte("nom", p.nom);
        texte("categorie", p.categorie);
        // Prices and stock are decimals that `lireDecimal` reads back; the two limits below are
        // whole numbers read by `lireEntier`, hence the plain `QString::number`.
        texte("prixAchat", DisplayFormats::saisie(p.prixAchat));
        texte("prixVente", DisplayFormats::saisie(p.prixVente));
        texte("quantite", DisplayFormats::saisie(p.stock));
        texte("stockMinimum", QString::number(p.stockMinimum));
        texte("stockMaximum", QString::number(p.stockMaximum));
        texte("code", p.codeBarres);
        texte("unite", p.unite);
        texte("marque", p.marque);
        texte("emplacement", p.emplacement);
        m_typeDetecte = CodeProduitService::detecterTypeCode(p.codeBarres);
        m_imagePath = p.imagePath;
        m_actif->setChecked(p.actif);
        m_suiviLots->setChecked(p.suiviLots);
        m_venteDemiUnite->setChecked(p.venteDemiUnite);
    }
    // Called outright, so that the lock on the quantity and its help text are right whether or not
    // setting the switches above signalled a change.
    majQuantite();
    majApercu();
}

// Locks the quantity in two cases and says why under the field. The existing product is tested
// first, so an edited product that also tracks batches shows the advice on stock adjustments. Only
// a new product without batch tracking can have its quantity typed.
void AjouterProduitPage::majQuantite() {
    TextField* quantite = champ(QStringLiteral("quantite"));
    const bool lectureSeule = m_produit.has_value() || m_suiviLots->isChecked();
    quantite->lineEdit()->setReadOnly(lectureSeule);
    if (m_produit) {
        quantite->setAide(selon("Utilisez un ajustement de stock pour modifier la quantité.",
                                "Use a stock adjustment to change the quantity."));
    } else if (m_suiviLots->isChecked()) {
        quantite->setAide(selon("Le stock sera enregistré lors de l’ajout du premier lot.",
                                "Stock will be recorded when the first batch is added."));
    } else {
        quantite->setAide({});
    }
}

// Runs again on plain state changes, in the middle of typing included, so it must set labels,
// hints and titles only and leave the contents of the fields alone.
void AjouterProduitPage::retranslate() {
    const bool anglais = !Page::francais();
    m_squelette.cadre()->setTitle(m_produit ? selon("Modifier le produit", "Edit product")
                                            : selon("Ajouter le produit", "Add product"));
    for (const auto& d : kChamps) {
        champ(QString::fromLatin1(d.nom))->setLibelle(QString::fromUtf8(anglais ? d.en : d.fr));
    }
    champ(QStringLiteral("unite"))
        ->setIndication(selon("Choisir ou saisir une unité", "Choose or enter a unit"));
    const auto nommer = [](QToolButton* b, const QString& texte) {
        b->setToolTip(texte);
        b->setAccessibleName(texte);
    };
    nommer(bouton(QStringLiteral("product-code-scan")), QStringLiteral("Scanner un code"));
    nommer(bouton(QStringLiteral("product-code-generate")), selon("Générer un code", "Generate code"));
    nommer(bouton(QStringLiteral("product-code-verify")), selon("Vérifier le code", "Verify code"));
    nommer(bouton(QStringLiteral("product-code-copy")), QStringLiteral("Copier"));
    nommer(m_unites, selon("Unités suggérées", "Suggested units"));
    m_labelType->setText(selon("Type détecté : ", "Detected type: ") + m_typeDetecte);
    const QString texteImage = selon("Ajouter une image", "Add an image");
    m_boutonImage->setText(texteImage);
    m_boutonImage->setAccessibleName(texteImage);
    // Absent on a new product. The rows hold translated words such as "Inactif", so they are
    // rebuilt from `m_codes` and not relabelled one by one.
    if (m_titreCodes) {
        m_titreCodes->setText(selon("Codes associés", "Associated codes"));
        m_ajouterCode->setText(selon("Ajouter un code secondaire", "Add secondary code"));
        m_ajouterCode->setAccessibleName(m_ajouterCode->text());
        afficherCodes();
    }
    m_suiviLots->setTitre(selon("Suivi du lot", "Batch tracking"));
    m_suiviLots->setSousTitre(selon("Gérer les numéros de lot et les dates de péremption",
                                    "Manage batch numbers and expiration dates"));
    m_venteDemiUnite->setTitre(selon("Vente par demi-unité", "Half-unit sales"));
    m_venteDemiUnite->setSousTitre(
        selon("Autoriser 0,5 ; 1 ; 1,5 ; 2… pour ce produit", "Allow 0.5, 1, 1.5, 2… for this product"));
    m_actif->setTitre(selon("Produit actif", "Active product"));
    m_actif->setSousTitre(m_actif->isChecked()
                              ? selon("Disponible dans les opérations", "Available in operations")
                              : selon("Produit désactivé", "Product disabled"));
    const QString enregistrer = m_produit ? selon("Modifier", "Edit") : selon("Enregistrer", "Save");
    m_enregistrer->setText(enregistrer);
    m_enregistrer->setAccessibleName(enregistrer);
    // The help text under the quantity is translated too, and depends on the same state as its
    // lock.
    majQuantite();
}

void AjouterProduitPage::majApercu() {
    // Only a picture of the application's own folder is opened; any other path, a network
    // path or a URL keeps the placeholder.
    const QImage image = m_imagePath.isEmpty() ? QImage() : m_services.images.lire(m_imagePath, kCoteApercu);
    m_apercuAffiche = !image.isNull();
    QPixmap pix(kCoteApercu, kCoteApercu);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cadre;
    // The pixmap starts transparent and drawing is clipped to this shape, so the corners stay
    // see-through for a picture and for the placeholder alike.
    cadre.addRoundedRect(QRectF(0, 0, kCoteApercu, kCoteApercu), 16, 16);
    p.setClipPath(cadre);
    if (m_apercuAffiche) {
        // The picture fills the square and its overflow is cut evenly on both sides. A 300 × 200
        // picture becomes 225 × 150 and is drawn from x = (150 - 225) / 2 = -37, so the middle
        // shows.
        const QImage carre =
            image.scaled(kCoteApercu, kCoteApercu, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawImage(QPoint((kCoteApercu - carre.width()) / 2, (kCoteApercu - carre.height()) / 2), carre);
    } else {
        p.fillRect(pix.rect(), CouleursPages::couleur(CouleursPages::fondApercuProduit));
        // Centred by hand: 45 + 60 + 45 = 150, the side of the preview.
        Glyphes::dessiner(p, QRectF(45, 45, 60, 60), Glyphes::Glyphe::Boite,
                          CouleursPages::couleur(CouleursPages::glypheImageProduit));
    }
    // The painter has to let go of the pixmap before the label receives it.
    p.end();
    m_apercu->setPixmap(pix);
    m_apercu->setAccessibleName(m_apercuAffiche ? selon("Image du produit", "Product image")
                                                : selon("Aucune image", "No image"));
}

// The flag backs up the disabled buttons: `enregistrer`, `scanner` and `ajouterCodeSecondaire`
// test it as well, so a call that does not come from a click is held back too.
void AjouterProduitPage::setEnregistrement(bool enCours) {
    m_enregistrement = enCours;
    m_enregistrer->setOccupe(enCours);
    m_enregistrer->setEnabled(!enCours);
    for (QToolButton* b : m_actionsCode) {
        b->setEnabled(!enCours);
    }
    if (m_ajouterCode) {
        m_ajouterCode->setEnabled(!enCours);
    }
}

// Passes three gates before any task starts: a save under way ends the call, a product already
// created is handed back, and a field that cannot be read shows its message and stops.
void AjouterProduitPage::enregistrer() {
    if (m_enregistrement) {
        return;
    }
    if (m_cree) {
        // The product exists already: closing again hands it back, nothing is created twice.
        terminer(QVariant::fromValue(*m_cree));
        return;
    }
    TextField* quantite = champ(QStringLiteral("quantite"));
    // Removes the error of an earlier attempt, which would otherwise stay under a quantity since
    // corrected.
    quantite->setErreur({});
    // The fields are read here, on the UI thread; the worker gets a finished record.
    Produit p;
    try {
        p = lireFormulaire(*quantite);
    } catch (const ErreurSaisie& saisie) {
        MessageBar::show(this, selon("Erreur : ", "Error: ") + saisie.m_message, MessageBar::Kind::Error);
        return;
    }
    const bool modification = m_produit.has_value();
    // The first function runs on the worker and captures the two services and its own copy of the
    // record, not the page, so it cannot touch a widget. It is mutable because it may fill in the
    // code.
    m_sauvegarde->lancerEnTache<Produit>(
        [&produits = m_services.produits, &codes = m_services.codes, p, modification]() mutable {
            // `lireFormulaire` trims the code, so a field holding only spaces counts as empty too.
            // Such a product gets a generated code at saving time, on an edit as well as on a
            // creation.
            if (p.codeBarres.isEmpty()) {
                p.codeBarres = codes.genererCodeInterne();
            }
            if (modification) {
                // An edit answers with the record that was sent, a generated code included; a
                // creation answers with what `ajouterProduit` returns.
                produits.modifierProduit(p);
                return p;
            }
            return produits.ajouterProduit(p);
        },
        [this, modification](const Produit& enregistre) -> EnregistrementFormulaire::Issue {
            // Kept before the label step, during which the page is still open: another press on
            // save then takes the early exit at the top of `enregistrer`.
            if (!modification) {
                m_cree = enregistre;
            }
            MessageBar::show(this, selon("Produit enregistré", "Product saved"), MessageBar::Kind::Success);
            m_rendu = enregistre;
            // After a creation, holders of "codes_produits.imprimer" may prepare the new product's
            // label at once; the page closes with the created product once that step is over,
            // whatever it gave (a failure shows its message).
            if (!modification && m_services.etiquettes &&
                m_services.securite.peut(QStringLiteral("codes_produits.imprimer"))) {
                proposerEtiquette(enregistre);
                // No value means that the page is not to be closed yet: `proposerEtiquette` calls
                // `terminer` itself.
                return std::nullopt;
            }
            return QVariant::fromValue(enregistre);
        });
}

// Offers a label for the product just created, then closes the page with that product whichever
// way the question ends. The callbacks outlive this call, so they hold the product by value and
// the page through a QPointer.
void AjouterProduitPage::proposerEtiquette(const Produit& produit) {
    constexpr int annuler = 0;
    constexpr int etiquette = 1;
    auto* dialogue = new ChoiceDialog(
        selon("Produit enregistré", "Product saved"),
        selon("Voulez-vous préparer son étiquette maintenant ?", "Would you like to prepare its label now?"),
        this);
    dialogue->setObjectName(QStringLiteral("product-label-question"));
    dialogue->ajouterChoix(QStringLiteral("product-label-cancel"), selon("Annuler", "Cancel"),
                           ZelvanButton::Genre::Texte, std::nullopt, annuler);
    dialogue->ajouterChoix(QStringLiteral("product-label-open"), selon("Étiquette", "Label"),
                           ZelvanButton::Genre::Plein, Glyphes::Glyphe::ScannerQr, etiquette);
    QPointer<AjouterProduitPage> page(this);
    dialogue->ouvrir([page, produit](std::optional<int> choix) {
        if (!page)
            return;
        // Tests the page again because it is also called at the end of the label step, long after
        // the test above, when the page may be gone.
        const auto fermer = [page, produit] {
            if (page)
                page->terminer(QVariant::fromValue(produit));
        };
        // A dialog dismissed without a choice gives no value and counts as Cancel: the product is
        // saved in either case, so the page just closes.
        if (!choix || *choix != etiquette) {
            fermer();
            return;
        }
        DemandeEtiquettes demande;
        demande.titre = selon("Étiquette du nouveau produit", "New product label");
        demande.reference = produit.nom;
        // Called later by the label step with the flow service, so it carries its own copy of the
        // product.
        demande.preparer = [produit](ImpressionEtiquetteDepuisFluxService& flux) {
            return QList<LigneEtiquetteDepuisDocument>{flux.preparerLigneDocument(produit, 1)};
        };
        page->m_services.etiquettes(page, demande, fermer);
    });
}

// Builds the record from the widgets, so it must run on the UI thread. It throws ErreurSaisie at
// the first value it refuses, in the order of the lines below: with two bad fields, the user hears
// of the second only after correcting the first.
Produit AjouterProduitPage::lireFormulaire(TextField& quantite) {
    const QString code = champ(QStringLiteral("code"))->text().trimmed();
    Produit p;
    if (m_produit) {
        // No field shows these two, so they are carried over from the product being edited;
        // without the id, the update would not know which product it is for.
        p.id = m_produit->id;
        p.stockX2 = m_produit->stockX2;
    }
    p.nom = champ(QStringLiteral("nom"))->text();
    p.categorie = champ(QStringLiteral("categorie"))->text();
    // The error names the field by its current label, so it matches what the user sees in either
    // language: an unreadable "prixVente" is reported as « Prix de vente ».
    const auto decimal = [this](const char* nom) {
        const auto v = lireDecimal(champ(QString::fromLatin1(nom))->text());
        if (!v) {
            throw ErreurSaisie(selon("Valeur invalide pour « %1 ».", "Invalid value for “%1”.")
                                   .arg(champ(QString::fromLatin1(nom))->libelle()));
        }
        return *v;
    };
    // Same rule for whole numbers: a minimum stock of "2,5" is refused, although a price of 2,5 is
    // a valid decimal.
    const auto entier = [this](const char* nom) {
        const auto v = lireEntier(champ(QString::fromLatin1(nom))->text());
        if (!v) {
            throw ErreurSaisie(selon("Valeur invalide pour « %1 ».", "Invalid value for “%1”.")
                                   .arg(champ(QString::fromLatin1(nom))->libelle()));
        }
        return *v;
    };
    // Without this right the field is hidden, so the known price is carried over and a new product
    // gets 0. Someone who may not see the price therefore cannot change it by saving.
    if (peut("finances.prix_achat")) {
        p.prixAchat = decimal("prixAchat");
    } else {
        p.prixAchat = m_produit ? m_produit->prixAchat : 0;
    }
    p.prixVente = decimal("prixVente");
    p.stock = decimal("quantite");
    if (!m_produit) {
        // Stock is counted in half units: 2.3 would be stored as something else.
        try {
            // Called for its exception only; the result is dropped. 2.5 makes five half units and
            // passes, while 2.3 would make 4.6 and is refused. An edited product skips the test,
            // since its quantity is read-only here.
            QuantiteX2::depuisStockHistorique(std::fabs(p.stock));
        } catch (const std::exception&) {
            const QString message =
                selon("La quantité doit être un nombre entier ou un nombre entier et demi (0,5 ; 1 ; 1,5…).",
                      "The quantity must be a whole number or a whole number and a half (0.5, 1, 1.5…).");
            // The same sentence goes under the field and, through the exception, into the message
            // bar.
            quantite.setErreur(message);
            throw ErreurSaisie(message);
        }
    }
    p.stockMinimum = entier("stockMinimum");
    p.stockMaximum = entier("stockMaximum");
    p.actif = m_actif->isChecked();
    p.suiviLots = m_suiviLots->isChecked();
    p.venteDemiUnite = m_venteDemiUnite->isChecked();
    p.unite = champ(QStringLiteral("unite"))->text().trimmed();
    p.marque = champ(QStringLiteral("marque"))->text().trimmed();
    p.emplacement = champ(QStringLiteral("emplacement"))->text().trimmed();
    p.codeBarres = code;
    // A picture chosen in the form reaches the product only here, at saving time.
    p.imagePath = m_imagePath;
    return p;
}

void AjouterProduitPage::scanner() {
    // The scanner is optional. During a save the fields have already been read, so a code scanned
    // then would appear in the form without being part of what is saved.
    if (!m_services.scanner || m_enregistrement) {
        return;
    }
    // The result arrives through a callback, by which time the page may have been closed.
    QPointer<AjouterProduitPage> pageVivante(this);
    m_services.scanner(this, [pageVivante](const ScanCodeProduitResultat& lu) {
        if (!pageVivante) {
            return;
        }
        // The text goes in first and the scanner's type second: the field's change handler detects
        // a type of its own, and the one that came with the scan has to win.
        pageVivante->champ(QStringLiteral("code"))->setText(lu.code);
        pageVivante->m_typeDetecte = lu.type;
        pageVivante->retranslate();
    });
}

void AjouterProduitPage::genererCode() {
    // The task captures the service and not the page. The new code only fills the field; the
    // product takes it when the form is saved.
    BackgroundTask::lancer<QString>(
        this, [&codes = m_services.codes] { return codes.genererCodeInterne(); },
        [this](const QString& code) {
            champ(QStringLiteral("code"))->setText(code);
            // Set after the text, so that the type found by the field's change handler does not
            // stay.
            m_typeDetecte = QStringLiteral("INTERNE");
            retranslate();
        },
        [this](std::exception_ptr erreur) { montrerEchec(erreur); });
}

// Checks the code in two stages. Detection and validation run at once, and a failure there shows
// its message and starts no task; only a well-formed code goes on to the duplicate search on the
// worker.
void AjouterProduitPage::verifierCode() {
    const QString texte = champ(QStringLiteral("code"))->text();
    try {
        const QString type = CodeProduitService::detecterTypeCode(texte);
        // Shown before validation, so that a refused code still tells the user which type it was
        // taken for.
        m_typeDetecte = type;
        retranslate();
        CodeProduitService::validerCode(texte, type);
    } catch (const std::exception& erreur) {
        MessageBar::showFailure(this, {}, erreur);
        return;
    }
    BackgroundTask::lancer<bool>(
        this,
        [&codes = m_services.codes, texte, produitId = m_produit ? m_produit->id : std::nullopt] {
            // The id of the edited product goes with the code, so that the search can tell this
            // product from another one; a new product passes nullopt.
            return codes.verifierDoublon(texte, produitId);
        },
        [this, type = m_typeDetecte](const bool& doublon) {
            // `type` was copied when the task started, so the message speaks of the code that was
            // checked even if the field has been edited since.
            if (doublon) {
                MessageBar::show(this,
                                 selon("Ce code est déjà lié à un autre produit.",
                                       "This code is already linked to another product."),
                                 MessageBar::Kind::Error);
            } else {
                MessageBar::show(this, selon("Code valide · ", "Valid code · ") + type,
                                 MessageBar::Kind::Success);
            }
        },
        [this](std::exception_ptr erreur) { montrerEchec(erreur); });
}

void AjouterProduitPage::copierCode() {
    QApplication::clipboard()->setText(champ(QStringLiteral("code"))->text());
}

// Needs a stored product: `m_produit` and its id are dereferenced without a test. The constructor
// checks this, and the other callers start from the codes card, which exists only for such a
// product.
void AjouterProduitPage::chargerCodes() {
    BackgroundTask::lancer<QList<CodeProduit>>(
        this,
        [&codes = m_services.codes, produitId = *m_produit->id] {
            return codes.recupererCodesProduit(produitId, true);
        },
        [this](const QList<CodeProduit>& codes) {
            m_codes = codes;
            afficherCodes();
        },
        [this](std::exception_ptr) {
            // A failed load empties the list without a message, so that rows which may no longer
            // be true are not left on the page.
            m_codes.clear();
            afficherCodes();
        });
}

void AjouterProduitPage::montrerEchec(std::exception_ptr erreur) {
    MessageBar::showFailure(this, {}, std::move(erreur));
}

// Rebuilds the rows from `m_codes`, after a load and after a change of texts. On a new product
// there is no card to fill, and it returns at once.
void AjouterProduitPage::afficherCodes() {
    if (!m_lignesCodes) {
        return;
    }
    // `takeAt` hands the layout item over, hence the `delete`. The row itself is hidden now and
    // destroyed later by the event loop: it does not show beside its replacement, and a row whose
    // own signal is still being handled is not destroyed under it.
    while (QLayoutItem* item = m_lignesCodes->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const CodeProduit& c : m_codes) {
        auto* ligne = new QWidget;
        ligne->setObjectName(QStringLiteral("product-code-row-%1").arg(c.id.value_or(0)));
        auto* h = new QHBoxLayout(ligne);
        h->setContentsMargins(0, 4, 0, 4);
        auto* textes = new QVBoxLayout;
        textes->setSpacing(2);
        auto* code = new QLabel(c.code);
        code->setTextFormat(Qt::PlainText);
        code->setStyleSheet(StylesPages::poids(600));
        QString detail = c.typeCode + QStringLiteral(" · ") + c.source;
        if (!c.actif) {
            detail += QStringLiteral(" · ") + selon("Inactif", "Inactive");
        }
        auto* sous = new QLabel(detail);
        sous->setTextFormat(Qt::PlainText);
        sous->setStyleSheet(StylesPages::couleurTexte(QColor::fromRgb(ModuleTheme::onSurfaceVariant)));
        textes->addWidget(code);
        textes->addWidget(sous);
        h->addLayout(textes, 1);
        // The principal code has a chip and no menu, so it cannot be disabled from here; another
        // code has to be made principal first. An inactive code, or one without an id, gets
        // neither.
        if (c.estPrincipal) {
            h->addWidget(new StatusChip(selon("Principal", "Primary")));
        } else if (c.actif && c.id) {
            auto* menu = new ActionMenuButton(selon("Actions du code", "Code actions"));
            menu->setObjectName(QStringLiteral("product-code-menu-%1").arg(*c.id));
            // The rights are read each time the entries are asked for, not when the row is built.
            // A user with neither right gets an empty list.
            menu->setEntrees([this] {
                QList<ActionMenuButton::Entree> entrees;
                if (peut("codes_produits.modifier")) {
                    entrees << ActionMenuButton::Entree{selon("Définir comme principal", "Set as primary"),
                                                        QStringLiteral("principal")};
                }
                if (peut("codes_produits.desactiver")) {
                    entrees << ActionMenuButton::Entree{selon("Désactiver", "Disable"),
                                                        QStringLiteral("desactiver")};
                }
                return entrees;
            });
            const qint64 id = *c.id;
            connect(menu, &ActionMenuButton::entreeChoisie, this, [this, id](const QString& valeur) {
                // Only "principal" is tested and any other value disables the code, so a third
                // menu entry would need a test of its own here.
                if (valeur == QLatin1String("principal")) {
                    definirPrincipal(id);
                } else {
                    desactiverCode(id);
                }
            });
            h->addWidget(menu);
        }
        m_lignesCodes->addWidget(ligne);
    }
}

void AjouterProduitPage::definirPrincipal(qint64 codeId) {
    BackgroundTask::lancer(
        this, [&codes = m_services.codes, codeId] { codes.definirCodePrincipal(codeId); },
        [this, codeId] {
            // `m_codes` is still the list from before the change, which is enough to put the new
            // principal code and its type in the form at once. If the field kept the old code, the
            // next save would send that one back.
            for (const CodeProduit& c : m_codes) {
                if (c.id == codeId) {
                    champ(QStringLiteral("code"))->setText(c.code);
                    m_typeDetecte = c.typeCode;
                }
            }
            // Fetches the list again, since the chip and the menus have to move to other rows.
            chargerCodes();
            retranslate();
        },
        [this](std::exception_ptr erreur) { montrerEchec(erreur); });
}

// The code field needs no update: only codes other than the principal offer this action.
void AjouterProduitPage::desactiverCode(qint64 codeId) {
    BackgroundTask::lancer(
        this, [&codes = m_services.codes, codeId] { codes.desactiverCode(codeId); },
        [this] { chargerCodes(); }, [this](std::exception_ptr erreur) { montrerEchec(erreur); });
}

void AjouterProduitPage::ajouterCodeSecondaire() {
    // The scanner and the product's id are both used below without further tests. A scan is also
    // the only way this form adds a secondary code.
    if (!m_services.scanner || !m_produit || !m_produit->id || m_enregistrement) {
        return;
    }
    QPointer<AjouterProduitPage> pageVivante(this);
    const qint64 produitId = *m_produit->id;
    m_services.scanner(this, [pageVivante, produitId](const ScanCodeProduitResultat& lu) {
        if (!pageVivante) {
            return;
        }
        AjouterProduitPage* page = pageVivante;
        BackgroundTask::lancer(
            page,
            [&codes = page->m_services.codes, lu, produitId] {
                // Stored as soon as it is scanned, not with the form: leaving the page without
                // saving keeps the new code. `lu` is copied into the task because the reference
                // ends with the callback.
                codes.associerCodeProduit(lu.code, produitId, lu.type, false, QStringLiteral("MANUEL"));
            },
            [page] { page->chargerCodes(); },
            [page](std::exception_ptr erreur) { page->montrerEchec(erreur); });
    });
}

void AjouterProduitPage::ouvrirChoixImage() {
    auto* feuille = new QDialog(this);
    feuille->setObjectName(QStringLiteral("product-image-sheet"));
    // `open` returns at once and nothing keeps the pointer afterwards, so the sheet destroys
    // itself when it closes.
    feuille->setAttribute(Qt::WA_DeleteOnClose);
    feuille->setWindowTitle(selon("Ajouter une image", "Add an image"));
    auto* v = new QVBoxLayout(feuille);
    v->setContentsMargins(20, 16, 20, 16);
    auto* galerie = new OutlinedButton(QStringLiteral("Choisir depuis la galerie"));
    galerie->setObjectName(QStringLiteral("product-image-gallery"));
    galerie->setAccessibleName(galerie->text());
    v->addWidget(galerie);
    connect(galerie, &QPushButton::clicked, this, [this, feuille] {
        // The sheet is modal to the page, so it closes before the picker opens.
        feuille->close();
        choisirImage(false);
    });
    // The camera is offered only when there is a picker that reports one. The gallery button is
    // shown in any case, and without a picker `choisirImage` simply returns.
    if (m_services.selecteur && m_services.selecteur->cameraDisponible()) {
        auto* photo = new OutlinedButton(QStringLiteral("Prendre une photo"));
        photo->setObjectName(QStringLiteral("product-image-camera"));
        photo->setAccessibleName(photo->text());
        v->addWidget(photo);
        connect(photo, &QPushButton::clicked, this, [this, feuille] {
            feuille->close();
            choisirImage(true);
        });
    }
    feuille->open();
}

void AjouterProduitPage::choisirImage(bool camera) {
    if (!m_services.selecteur) {
        return;
    }
    // `choisir` gives its answer as a return value, so the user picks while this call is still on
    // the stack, and the page may be destroyed in the meantime. After it, `this` is used only once
    // `pageVivante` has been tested, on the failure path too.
    QPointer<AjouterProduitPage> pageVivante(this);
    std::optional<QString> choisi;
    try {
        choisi = m_services.selecteur->choisir(
            camera ? SelecteurImage::Source::Camera : SelecteurImage::Source::Galerie, this, 85);
    } catch (const std::exception&) {
        if (pageVivante) {
            MessageBar::show(this,
                             selon("Impossible d’ouvrir la caméra ou la galerie.",
                                   "Unable to open the camera or gallery."),
                             MessageBar::Kind::Error);
        }
        return;
    }
    // No value means that nothing was picked: the current picture stays.
    if (!pageVivante || !choisi) {
        return;
    }
    // If the import throws, the assignment does not take place, so the form keeps the picture it
    // had and its preview, and only the message is shown.
    try {
        // The product keeps the application's own copy, never the picked file's path.
        m_imagePath = m_services.images.importer(*choisi);
        majApercu();
    } catch (const ImageProduitErreur& erreur) {
        MessageBar::show(this, erreur.message(), MessageBar::Kind::Error);
    }
}

} // namespace zelvan
