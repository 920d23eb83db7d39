/*
 * Creates a product from within a purchase and returns it with the quantity and price meant for
 * the cart. `construire` builds the fields, and `enregistrer` checks their text with `validerPrix`
 * and `quantite` before handing a task to `m_sauvegarde`, whose state drives the buttons. The
 * picture follows its own path: `choisirImage` sets `m_imagePath`, which the preview, the image
 * button's label and the saved product then read.
 */
#include "purchasing/ui/ajouter_produit_achat_page.h"

#include "catalogue/produit_exception.h"
#include "catalogue/produit_service.h"
#include "platform/selecteur_image.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/glyphes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// Shared by the label, the image read and the pixmap, so the cropped picture fills the label
// exactly.
constexpr int kCoteApercu = 120;

QString messageQuantite() {
    return QStringLiteral("La quantité doit être supérieure à zéro.");
}

} // namespace

std::optional<double> AjouterProduitAchatPage::nombre(const QString& texte) {
    return lireDecimalFormulaire(texte);
}

// Returns the text for `setErreur`, empty when the price is accepted. Zero is a valid price; a
// negative or unreadable one is refused. Blank passes only when `facultatif` is true.
QString AjouterProduitAchatPage::validerPrix(const QString& texte, bool facultatif) {
    if (facultatif && texte.trimmed().isEmpty()) {
        return {};
    }
    const std::optional<double> prix = nombre(texte);
    return prix && *prix >= 0 ? QString() : QStringLiteral("Saisissez un prix valide.");
}

// Accepts whole numbers from 1 to 999999999: "12" gives 12 and "007" gives 7, while "0", "2.5",
// "+3" and blank give no value.
std::optional<qint64> AjouterProduitAchatPage::quantite(const QString& texte) {
    const QString t = texte.trimmed();
    // Nine digits at most keeps the conversion below far from overflow, so its result needs no
    // check.
    if (t.isEmpty() || t.size() > 9) {
        return std::nullopt;
    }
    for (const QChar c : t) {
        // Compares with '0' and '9' because `QChar::isDigit` would also accept the digits of other
        // scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    const qint64 valeur = t.toLongLong();
    return valeur >= 1 ? std::optional<qint64>(valeur) : std::nullopt;
}

AjouterProduitAchatPage::AjouterProduitAchatPage(ServicesFormulaireProduit services,
                                                 const QString& codeInitial, QWidget* parent)
    : Page(parent), m_services(std::move(services)), m_codeInitial(codeInitial) {
    setObjectName(QStringLiteral("ajouter-produit-achat-page"));
    // Must run before the retranslation is connected: `retranslate` uses the fields and
    // `m_sauvegarde` without a null check.
    construire();
    connectRetranslation();
    m_squelette.afficherChargement(false);
}

AjouterProduitAchatPage::~AjouterProduitAchatPage() = default;

bool AjouterProduitAchatPage::enregistrement() const {
    // Valid only once `construire` has created `m_sauvegarde`; there is no null test here.
    return m_sauvegarde->enCours();
}

void AjouterProduitAchatPage::construire() {
    m_squelette.remplir(this);
    auto* colonne = m_squelette.colonne()->colonne();
    colonne->setSpacing(12);

    m_apercu = new QLabel;
    m_apercu->setObjectName(QStringLiteral("purchase-product-image"));
    m_apercu->setFixedSize(kCoteApercu, kCoteApercu);
    colonne->addWidget(m_apercu, 0, Qt::AlignHCenter);
    m_boutonImage = new OutlinedButton;
    m_boutonImage->setObjectName(QStringLiteral("purchase-product-image-add"));
    connect(m_boutonImage, &QPushButton::clicked, this, &AjouterProduitAchatPage::choisirImage);
    colonne->addWidget(m_boutonImage, 0, Qt::AlignHCenter);

    const auto champ = [&](const char* nom, Glyphes::Glyphe icone) {
        auto* c = new TextField;
        c->setObjectName(QStringLiteral("purchase-product-") + QString::fromLatin1(nom));
        c->setIconeDebut(icone);
        colonne->addWidget(c);
        return c;
    };
    m_nom = champ("name", Glyphes::Glyphe::Boite);
    m_categorie = champ("category", Glyphes::Glyphe::Couches);
    m_prixAchat = champ("purchase-price", Glyphes::Glyphe::FlecheEntree);
    m_prixVente = champ("sale-price", Glyphes::Glyphe::FlecheSortie);
    m_quantite = champ("quantity", Glyphes::Glyphe::Chariot);
    m_code = champ("code", Glyphes::Glyphe::Scanner);
    m_prixAchat->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_prixVente->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_quantite->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Starts at a quantity that `quantite` accepts, which leaves the name and the purchase price
    // as the only entries the buyer must type.
    m_quantite->setText(QStringLiteral("1"));
    m_code->setText(m_codeInitial);

    m_enregistrer = new PrimaryButton;
    m_enregistrer->setObjectName(QStringLiteral("purchase-product-save"));
    m_enregistrer->setIcone(Glyphes::Glyphe::Chariot);
    connect(m_enregistrer, &QPushButton::clicked, this, &AjouterProduitAchatPage::enregistrer);
    colonne->addWidget(m_enregistrer);
    colonne->addStretch(1);
    // Created after the button it takes by reference, and before the end of `construire`, since
    // the page's other methods rely on it.
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(
        *this, *m_enregistrer, [this] { setEnregistrement(m_sauvegarde->enCours()); });
    // The failure's own sentence: a taken name or code, an invalid code, a refused right.
    m_sauvegarde->setTraitementEchec(
        [this](const std::exception& erreur) { MessageBar::showFailure(this, {}, erreur); });
    // No picture has been chosen yet, so this first call hides the preview label.
    majApercu();
}

void AjouterProduitAchatPage::retranslate() {
    m_squelette.cadre()->setTitle(selon("Nouveau produit pour l’achat", "New product for purchase"));
    m_nom->setLibelle(QStringLiteral("Nom du produit *"));
    m_categorie->setLibelle(QStringLiteral("Catégorie"));
    m_prixAchat->setLibelle(QStringLiteral("Prix d’achat *"));
    m_prixVente->setLibelle(QStringLiteral("Prix de vente (facultatif)"));
    m_quantite->setLibelle(QStringLiteral("Quantité achetée *"));
    m_code->setLibelle(QStringLiteral("Code-barres ou QR Code (facultatif)"));
    // The label depends on `m_imagePath`, which is why `choisirImage` calls `retranslate` after an
    // import.
    const QString image = m_imagePath.isEmpty() ? selon("Ajouter une image", "Add an image")
                                                : selon("Changer l’image", "Change image");
    m_boutonImage->setText(image);
    m_boutonImage->setAccessibleName(image);
    setEnregistrement(m_sauvegarde->enCours());
}

void AjouterProduitAchatPage::setEnregistrement(bool enCours) {
    const QString texte = enCours ? selon("Création…", "Creating…")
                                  : selon("Créer et ajouter au panier", "Create and add to cart");
    m_enregistrer->setText(texte);
    m_enregistrer->setAccessibleName(texte);
    m_enregistrer->setOccupe(enCours);
    m_enregistrer->setEnabled(!enCours);
    // The product being saved already holds its own copy of the image path, so a picture changed
    // now would not reach it.
    m_boutonImage->setEnabled(!enCours);
}

// A missing path and a picture that reads as null end the same way: the label is cleared and
// hidden, with no message.
void AjouterProduitAchatPage::majApercu() {
    const QImage image = m_imagePath.isEmpty() ? QImage() : m_services.images.lire(m_imagePath, kCoteApercu);
    m_apercu->setVisible(!image.isNull());
    if (image.isNull()) {
        m_apercu->clear();
        return;
    }
    QPixmap pix(kCoteApercu, kCoteApercu);
    // A new pixmap has undefined content. The fill keeps the corners outside the rounded clip
    // transparent.
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cadre;
    cadre.addRoundedRect(QRectF(0, 0, kCoteApercu, kCoteApercu), 14, 14);
    p.setClipPath(cadre);
    // Scales until the shorter side fills the square, then centres the rest outside it. A 200 x
    // 100 picture becomes 240 x 120 and is drawn at x = (120 - 240) / 2 = -60, losing 60 pixels on
    // each side.
    const QImage carre =
        image.scaled(kCoteApercu, kCoteApercu, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(QPoint((kCoteApercu - carre.width()) / 2, (kCoteApercu - carre.height()) / 2), carre);
    // The painter must let go of the pixmap before the label takes it.
    p.end();
    m_apercu->setPixmap(pix);
    m_apercu->setAccessibleName(selon("Image du produit", "Product image"));
}

void AjouterProduitAchatPage::choisirImage() {
    // Without a picker the click does nothing. The second test refuses a new picture while a save
    // is running.
    if (!m_services.selecteur || m_sauvegarde->enCours()) {
        return;
    }
    // The page may be destroyed while the picker is open. `moi` then becomes null, and it is
    // tested before any member is used, after a failure as well as after a choice.
    QPointer<AjouterProduitAchatPage> moi(this);
    std::optional<QString> choisi;
    try {
        choisi = m_services.selecteur->choisir(SelecteurImage::Source::Galerie, this, 85);
    } catch (const std::exception&) {
        if (moi) {
            MessageBar::show(this, selon("Impossible d’ouvrir la galerie.", "Unable to open the gallery."),
                             MessageBar::Kind::Error);
        }
        return;
    }
    if (!moi || !choisi) {
        return;
    }
    try {
        // The product keeps the application's own copy of the picture, never the picked
        // file's path: only that folder's pictures are ever opened again.
        m_imagePath = m_services.images.importer(*choisi);
        majApercu();
        // Refreshes the image button, which now offers to change the picture instead of adding
        // one.
        retranslate();
    } catch (const ImageProduitErreur& erreur) {
        // The path is assigned only after `importer` returns, so a failed import keeps the
        // previous picture and its preview.
        MessageBar::show(this, erreur.message(), MessageBar::Kind::Error);
    }
}

void AjouterProduitAchatPage::enregistrer() {
    if (m_sauvegarde->enCours()) {
        return;
    }
    // The four checks all run before the return, so the buyer sees every error together; a
    // corrected field gets an empty string, which removes its old message.
    m_nom->setErreur(m_nom->text().trimmed().isEmpty() ? QStringLiteral("Le nom est obligatoire.")
                                                       : QString());
    m_prixAchat->setErreur(validerPrix(m_prixAchat->text()));
    m_prixVente->setErreur(validerPrix(m_prixVente->text(), true));
    const std::optional<qint64> quantiteAchetee = quantite(m_quantite->text());
    m_quantite->setErreur(quantiteAchetee ? QString() : messageQuantite());
    if (!m_nom->erreur().isEmpty() || !m_prixAchat->erreur().isEmpty() || !m_prixVente->erreur().isEmpty() ||
        !quantiteAchetee) {
        return;
    }
    Produit p;
    p.nom = m_nom->text().trimmed();
    const QString categorie = m_categorie->text().trimmed();
    p.categorie = categorie.isEmpty() ? QStringLiteral("Non classé") : categorie;
    // Dereferencing is allowed because `validerPrix` has just accepted the same text, which it
    // reads through `nombre` too.
    p.prixAchat = *nombre(m_prixAchat->text());
    // A blank sale price takes the purchase price: 500 and blank give a product sold at 500, with
    // no margin.
    p.prixVente = m_prixVente->text().trimmed().isEmpty() ? p.prixAchat : *nombre(m_prixVente->text());
    // The product is stored with no stock. The quantity bought travels in the result instead,
    // because the purchase itself is not recorded yet.
    p.stock = 0;
    p.codeBarres = m_code->text().trimmed();
    p.imagePath = m_imagePath;
    p.actif = true;
    // Exact, since `quantite` allows nine digits at most and a double holds such integers without
    // rounding.
    const double quantiteLue = static_cast<double>(*quantiteAchetee);
    ProduitService& produits = m_services.produits;
    // The task captures the product by copy and the service through a local reference, so it does
    // not touch the page while it runs.
    m_sauvegarde->lancerEnTache<Produit>(
        [&produits, p] {
            if (produits.produitExisteParNom(p.nom)) {
                // Thrown before anything is stored; the failure handler set in `construire` shows
                // the message.
                throw ProduitException(QStringLiteral("Un produit portant ce nom existe déjà."));
            }
            return produits.ajouterProduit(p);
        },
        [quantiteLue, prix = p.prixAchat](const Produit& stocke) -> EnregistrementFormulaire::Issue {
            // Returns the product that `ajouterProduit` gave back, not the `p` built from the
            // form, together with the quantity and purchase price entered.
            return QVariant::fromValue(NouveauProduitAchatResultat{stocke, quantiteLue, prix});
        });
}

} // namespace zelvan
