/*
 * Asks a customer to pay by mobile money: it shows the operator, the amount and a QR code, and the
 * cashier then states by hand whether the money arrived. The page builds its four views once,
 * loads the payment settings in a background task, and moves to the error, inactive or payment
 * view according to the outcome. m_etat names the current view and afficher() is the one place
 * that changes it. Text is written by retranslate() from m_operateur, m_erreur and the
 * constructor's values, so those must be set before a view is shown. The answer leaves through
 * terminer(): true for received, false for cancelled or closed.
 */
#include "payments/ui/paiement_qr_mobile_page.h"

#include "core/app_settings_service.h"
#include "payments/modes_paiement.h"
#include "printing/image_document.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/forms/form_style.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

// The label starts empty because retranslate() supplies its text. Plain text keeps account names
// and error messages from being read as markup.
QLabel* texte(const QString& nom, int taille = 11, QFont::Weight poids = QFont::Normal) {
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    FormStyle::appliquerPolice(l, taille, poids);
    return l;
}

QLabel* icone(Glyphes::Glyphe glyphe, QRgb couleur, int cote) {
    auto* l = new QLabel;
    l->setPixmap(Glyphes::pixmap(glyphe, QColor::fromRgb(couleur), cote));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

// The fixed square keeps the layout still when the code arrives after loading, and paintEvent()
// can rely on a constant area.
CadreQrPaiement::CadreQrPaiement(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("paiement-qr-cadre"));
    setFixedSize(cote, cote);
    setAccessibleName(QStringLiteral("Code QR de paiement"));
    setAttribute(Qt::WA_TranslucentBackground);
}

// Image and symbol are replaced together, so nothing from an earlier call can stay behind. Passing
// both empty is allowed and leaves the frame blank. update() only schedules the painting.
void CadreQrPaiement::afficher(const QImage& image, const SymboleCodeBarres& symbole) {
    m_image = image;
    m_symbole = symbole;
    update();
}

// The image has priority and the symbol is drawn only in its absence. The image keeps its
// proportions and is centred: in a 200 by 200 zone, a 400 by 300 image becomes 200 by 150, with 25
// free above and below. Stretching it to fill the zone would distort the code.
void CadreQrPaiement::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF zone = QRectF(rect()).adjusted(marge, marge, -marge, -marge);
    if (!m_image.isNull()) {
        const QSizeF taille = QSizeF(m_image.size()).scaled(zone.size(), Qt::KeepAspectRatio);
        const QRectF cible(zone.center().x() - taille.width() / 2, zone.center().y() - taille.height() / 2,
                           taille.width(), taille.height());
        p.drawImage(cible, m_image);
        return;
    }
    if (!m_symbole.estVide())
        m_symbole.dessiner(p, zone);
}

// The order of the steps matters. m_operateur is first filled from default settings, so that the
// operator's name is known while loading; construire() then creates the widgets that retranslate()
// writes to; only after that may a language change or a load result reach the page. The settings
// service is kept by reference and must outlive the page.
PaiementQrMobilePage::PaiementQrMobilePage(AppSettingsService& reglages, const QString& modePaiement,
                                           double montant, const QString& reference, QWidget* parent)
    : Page(parent), m_reglages(reglages), m_modePaiement(modePaiement), m_montant(montant),
      m_reference(reference) {
    setObjectName(QStringLiteral("paiement-qr-mobile-page"));
    m_operateur = operateur(modePaiement, PaiementsElectroniquesSettings{});
    construire();
    connectRetranslation();
    charger();
}

// The mode is normalised before the comparison, so callers need not bring it to its standard form
// first.
bool PaiementQrMobilePage::estMtn(const QString& modePaiement) {
    return ModesPaiement::normaliser(modePaiement) == ModesPaiement::mtnMobileMoney;
}

// A two-way choice: whatever is not MTN takes the Orange fields, so a caller has to pass one of
// the two mobile modes. Being static, it also works on default settings, as the constructor does.
// libelle is the name shown to people, while mot is the short word that goes into the
// demonstration code.
PaiementQrMobilePage::Operateur PaiementQrMobilePage::operateur(const QString& modePaiement,
                                                                const PaiementsElectroniquesSettings& r) {
    Operateur o;
    o.mtn = estMtn(modePaiement);
    if (o.mtn) {
        o.libelle = QStringLiteral("MTN MoMo");
        o.mot = QStringLiteral("MTN");
        o.actif = r.mtnActif;
        o.nomCompte = r.mtnNomCompte;
        o.numero = r.mtnNumero;
        o.codeMarchand = r.mtnCodeMarchand;
        o.qrImagePath = r.mtnQrImagePath;
    } else {
        o.libelle = QStringLiteral("Orange Money");
        o.mot = QStringLiteral("ORANGE");
        o.actif = r.orangeActif;
        o.nomCompte = r.orangeNomCompte;
        o.numero = r.orangeNumero;
        o.codeMarchand = r.orangeCodeMarchand;
        o.qrImagePath = r.orangeQrImagePath;
    }
    return o;
}

// Uses the grouped form for reading; qrDemoData() writes the amount without grouping instead.
QString PaiementQrMobilePage::formaterMontant(double montant) {
    return DisplayFormats::montantGroupe(montant) + QStringLiteral(" FCFA");
}

// Spaces are removed first, so the result does not depend on how the number was typed: "07 01 23
// 45 67" becomes "0701234567" and then "070 ••• •• 67". The dots are a fixed pattern and do not
// tell the real length.
QString PaiementQrMobilePage::masquerNumero(const QString& numero) {
    QString compact;
    for (const QChar c : numero) {
        if (!c.isSpace())
            compact.append(c);
    }
    // Three leading and two trailing characters are kept, so below five they would overlap and
    // repeat digits. Such a short value is returned without its spaces and unmasked.
    if (compact.size() < 5)
        return compact;
    return compact.left(3) + QStringLiteral(" ••• •• ") + compact.right(2);
}

// The first four fields are present whatever the settings hold; number and merchant code are added
// only when filled in. For MTN, 5000 and reference "V-12" with neither, the text is
// "ZELVAN_DEMO_PAYMENT|OPERATEUR=MTN|MONTANT=5000|REFERENCE=V-12".
QString PaiementQrMobilePage::qrDemoData(const Operateur& o, double montant, const QString& reference) {
    QStringList champs{QStringLiteral("ZELVAN_DEMO_PAYMENT"), QStringLiteral("OPERATEUR=") + o.mot,
                       QStringLiteral("MONTANT=") + DisplayFormats::montantEntier(montant),
                       QStringLiteral("REFERENCE=") + reference};
    if (!o.numero.isEmpty())
        champs << QStringLiteral("NUMERO=") + o.numero;
    if (!o.codeMarchand.isEmpty())
        champs << QStringLiteral("MARCHAND=") + o.codeMarchand;
    return champs.join(QLatin1Char('|'));
}

// Creates every view once; later changes only switch between them or replace their text. The views
// join m_pile in the order loading, error, inactive, payment, and afficher() turns an Etat
// straight into that index, so moving a view here means moving its enumerator too.
void PaiementQrMobilePage::construire() {
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    m_pile = new QStackedWidget;
    m_cadre = new ZelvanModuleScaffold(QString(), m_pile);
    m_cadre->setObjectName(QStringLiteral("paiement-qr-cadre-page"));
    // The back arrow gives no result, which the checkout treats like "Annuler".
    m_cadre->setBackHandler([this] { terminer(); });
    racine->addWidget(m_cadre);

    // Loading.
    auto* chargement = new QWidget;
    auto* colChargement = new QVBoxLayout(chargement);
    m_progression = new CircularProgress;
    m_progression->setObjectName(QStringLiteral("paiement-qr-chargement"));
    colChargement->addStretch(1);
    colChargement->addWidget(m_progression, 0, Qt::AlignCenter);
    colChargement->addStretch(1);
    m_pile->addWidget(chargement);

    // Error.
    auto* erreur = new QWidget;
    erreur->setObjectName(QStringLiteral("paiement-qr-erreur"));
    auto* colErreur = new QVBoxLayout(erreur);
    colErreur->addStretch(1);
    colErreur->addWidget(icone(Glyphes::Glyphe::ErreurCercle, ModuleTheme::error, 48), 0, Qt::AlignCenter);
    m_texteErreur = texte(QStringLiteral("paiement-qr-erreur-texte"));
    m_texteErreur->setAlignment(Qt::AlignCenter);
    colErreur->addWidget(m_texteErreur);
    m_reessayer = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_reessayer->setObjectName(QStringLiteral("paiement-qr-reessayer"));
    m_reessayer->setIcone(Glyphes::Glyphe::Actualiser);
    colErreur->addWidget(m_reessayer, 0, Qt::AlignCenter);
    colErreur->addStretch(1);
    m_pile->addWidget(erreur);
    // The old message is cleared before afficher(), which rewrites the error text through
    // retranslate(). The spinner is shown before the new load starts.
    connect(m_reessayer, &QPushButton::clicked, this, [this] {
        m_erreur.clear();
        afficher(Etat::chargement);
        charger();
    });

    // Operator not enabled.
    auto* inactif = new QWidget;
    inactif->setObjectName(QStringLiteral("paiement-qr-inactif"));
    auto* colInactif = new QVBoxLayout(inactif);
    colInactif->addStretch(1);
    colInactif->addWidget(icone(Glyphes::Glyphe::Attention, ModuleTheme::warning, 48), 0, Qt::AlignCenter);
    m_titreInactif = texte(QStringLiteral("paiement-qr-inactif-titre"), 14, QFont::Bold);
    m_titreInactif->setAlignment(Qt::AlignCenter);
    colInactif->addWidget(m_titreInactif);
    m_aideInactif = texte(QStringLiteral("paiement-qr-inactif-aide"));
    m_aideInactif->setAlignment(Qt::AlignCenter);
    colInactif->addWidget(m_aideInactif);
    m_cloturer = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_cloturer->setObjectName(QStringLiteral("paiement-qr-cloturer"));
    colInactif->addWidget(m_cloturer, 0, Qt::AlignCenter);
    colInactif->addStretch(1);
    m_pile->addWidget(inactif);
    // Gives an explicit false, the same answer as the cancel button on the payment view.
    connect(m_cloturer, &QPushButton::clicked, this, [this] { terminer(false); });

    // Payment.
    auto* defilement = new CenteredScrollColumn(560);
    defilement->setObjectName(QStringLiteral("paiement-qr-paiement"));
    auto* colonne = defilement->colonne();
    colonne->setSpacing(12);

    auto* entete = new Card;
    entete->setObjectName(QStringLiteral("paiement-qr-entete"));
    auto* ligneEntete = new QHBoxLayout;
    m_iconeOperateur = new QLabel;
    m_iconeOperateur->setObjectName(QStringLiteral("paiement-qr-icone"));
    ligneEntete->addWidget(m_iconeOperateur);
    auto* colEntete = new QVBoxLayout;
    m_libelleOperateur = texte(QStringLiteral("paiement-qr-operateur"), 13, QFont::Bold);
    m_montantAPayer = texte(QStringLiteral("paiement-qr-montant-libelle"), 10);
    FormStyle::appliquerCouleurTexte(m_montantAPayer, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    m_montantTexte = texte(QStringLiteral("paiement-qr-montant"), 24, QFont::Bold);
    FormStyle::appliquerCouleurTexte(m_montantTexte, QColor::fromRgb(ModuleTheme::primary));
    colEntete->addWidget(m_libelleOperateur);
    colEntete->addWidget(m_montantAPayer);
    colEntete->addWidget(m_montantTexte);
    ligneEntete->addLayout(colEntete, 1);
    entete->contenu()->addLayout(ligneEntete);
    colonne->addWidget(entete);

    auto* carteQr = new Card;
    carteQr->setObjectName(QStringLiteral("paiement-qr-carte"));
    m_scanner = texte(QStringLiteral("paiement-qr-scanner"), 13, QFont::Bold);
    m_scanner->setAlignment(Qt::AlignCenter);
    carteQr->contenu()->addWidget(m_scanner);
    m_cadreQr = new CadreQrPaiement;
    carteQr->contenu()->addWidget(m_cadreQr, 0, Qt::AlignCenter);
    // Kept as a member because its rows are not permanent: retranslate() empties and refills this
    // layout.
    m_lignes = new QVBoxLayout;
    m_lignes->setSpacing(6);
    carteQr->contenu()->addLayout(m_lignes);
    colonne->addWidget(carteQr);

    auto* carteAide = new Card;
    carteAide->setObjectName(QStringLiteral("paiement-qr-aide-carte"));
    m_aide = texte(QStringLiteral("paiement-qr-aide"), 10);
    carteAide->contenu()->addWidget(m_aide);
    colonne->addWidget(carteAide);

    auto* boutons = new QHBoxLayout;
    m_annuler = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_annuler->setObjectName(QStringLiteral("paiement-qr-annuler"));
    m_recu = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_recu->setObjectName(QStringLiteral("paiement-qr-recu"));
    m_recu->setIcone(Glyphes::Glyphe::Valider);
    // The free width is shared one to two, which makes the confirming button the larger one.
    boutons->addWidget(m_annuler, 1);
    boutons->addWidget(m_recu, 2);
    colonne->addLayout(boutons);
    colonne->addStretch(1);
    m_pile->addWidget(defilement);
    connect(m_annuler, &QPushButton::clicked, this, [this] { terminer(false); });
    connect(m_recu, &QPushButton::clicked, this, [this] { terminer(true); });
    // Has to stay last: afficher() calls retranslate(), which uses nearly every widget created
    // above and would meet null pointers if called sooner.
    afficher(Etat::chargement);
}

// Used for the first load and for each retry. The work lambda captures the settings service and
// not the page; operator, error and view are changed in the callbacks.
void PaiementQrMobilePage::charger() {
    QPointer<PaiementQrMobilePage> moi(this);
    BackgroundTask::lancer<PaiementsElectroniquesSettings>(
        this, [&reglages = m_reglages] { return reglages.chargerPaiementsElectroniques(); },
        [this](const PaiementsElectroniquesSettings& reglages) {
            m_operateur = operateur(m_modePaiement, reglages);
            // A disabled operator stops here, before any image is read or code prepared, so its QR
            // code is not put on the frame.
            if (!m_operateur.actif) {
                afficher(Etat::inactif);
                return;
            }
            remplirPaiement();
            afficher(Etat::paiement);
        },
        [this](std::exception_ptr erreur) {
            // Stored before the view changes, because afficher() composes the error text from
            // m_erreur.
            m_erreur = BackgroundTask::message(erreur);
            afficher(Etat::erreur);
        });
}

// Chooses what the frame shows. At most one of image and symbol is filled, and both stay empty
// when the demonstration code cannot be prepared either. m_operateur must already hold the loaded
// settings.
void PaiementQrMobilePage::remplirPaiement() {
    // The merchant's image is decoded once; a path that is empty, missing or not an image
    // gives the demonstration code.
    QImage image;
    if (!m_operateur.qrImagePath.isEmpty()) {
        if (const auto octets = lireImageDocument(m_operateur.qrImagePath))
            image = QImage::fromData(*octets);
    }
    SymboleCodeBarres symbole;
    // This single test covers an empty path, an unreadable document and bytes that do not decode,
    // since all three leave the image null.
    if (image.isNull()) {
        try {
            symbole = BarcodeRenderer::preparer(TypeSymbole::qr,
                                                qrDemoData(m_operateur, m_montant, m_reference).toUtf8());
        } catch (const std::exception&) {
            // An empty frame rather than a failed page: the cashier can still cancel.
        }
    }
    m_cadreQr->afficher(image, symbole);
    retranslate();
}

// The cast ties the numeric values of Etat to the order of the views in construire(). Text is
// rewritten on each change, so a view comes forward with current values.
void PaiementQrMobilePage::afficher(Etat etat) {
    m_etat = etat;
    m_pile->setCurrentIndex(static_cast<int>(etat));
    retranslate();
}

// Writes the text of all views, hidden ones included, so it does not matter which view is showing
// when the language changes. It can run repeatedly and depends only on members, but the widgets
// must exist.
void PaiementQrMobilePage::retranslate() {
    const QString& libelle = m_operateur.libelle;
    m_cadre->setTitle(selon(QStringLiteral("Paiement ") + libelle, libelle + QStringLiteral(" payment")));
    // Only the introduction is translated; the message itself is added as it was received.
    m_texteErreur->setText(selon(QStringLiteral("Impossible de charger les paramètres : "),
                                 QStringLiteral("Unable to load settings: ")) +
                           m_erreur);
    m_reessayer->setText(selon("Réessayer", "Retry"));
    m_titreInactif->setText(
        selon(libelle + QStringLiteral(" n’est pas activé"), libelle + QStringLiteral(" is not enabled")));
    m_aideInactif->setText(
        selon("Activez et configurez ce moyen de paiement dans Paramètres > Paiements électroniques.",
              "Enable and configure this payment method in Settings > Electronic payments."));
    m_cloturer->setText(selon("Clôturer", "Close"));
    m_iconeOperateur->setPixmap(
        Glyphes::pastilleTeintee(m_operateur.mtn ? Glyphes::Glyphe::Portefeuille : Glyphes::Glyphe::ScannerQr,
                                 QColor::fromRgb(ModuleTheme::primary), 48));
    m_libelleOperateur->setText(libelle);
    m_montantAPayer->setText(selon("Montant à payer", "Amount to pay"));
    m_montantTexte->setText(formaterMontant(m_montant));
    m_scanner->setText(selon("Scanner pour payer", "Scan to pay"));
    m_aide->setText(selon(QStringLiteral("Le client scanne le QR officiel avec son application ") + libelle +
                              QStringLiteral(", puis le caissier confirme manuellement la réception du "
                                             "paiement."),
                          QStringLiteral("The customer scans the official QR code with the ") + libelle +
                              QStringLiteral(" app, then the cashier confirms the payment by hand.")));
    m_annuler->setText(selon("Annuler", "Cancel"));
    m_recu->setText(selon("Paiement reçu", "Payment received"));

    // The information lines under the code, rebuilt in the page's language.
    while (auto* element = m_lignes->takeAt(0)) {
        // The layout item does not own its widget, so the two are released separately.
        // deleteLater() puts off the row's destruction until control returns to the event loop.
        if (auto* w = element->widget())
            w->deleteLater();
        // takeAt() hands the item over to the caller, so without this delete each language change
        // would leak the old items.
        delete element;
    }
    // Adds one row named after nom, with "-libelle" and "-valeur" for its two labels. The stretch
    // on the value lets it reach the right edge.
    const auto ligne = [this](const QString& nom, const QString& libelleLigne, const QString& valeur) {
        auto* rangee = new QWidget;
        rangee->setObjectName(nom);
        auto* h = new QHBoxLayout(rangee);
        h->setContentsMargins(0, 0, 0, 0);
        auto* gauche = texte(nom + QStringLiteral("-libelle"), 10);
        gauche->setText(libelleLigne);
        FormStyle::appliquerCouleurTexte(gauche, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
        auto* droite = texte(nom + QStringLiteral("-valeur"), 10, QFont::DemiBold);
        droite->setText(valeur);
        droite->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(gauche);
        h->addWidget(droite, 1);
        m_lignes->addWidget(rangee);
    };
    // An empty setting gives no row, so the card lists just what the shop has filled in.
    if (!m_operateur.nomCompte.isEmpty())
        ligne(QStringLiteral("paiement-qr-compte"), selon("Compte", "Account"), m_operateur.nomCompte);
    // Masking affects the displayed text alone; m_operateur.numero stays whole for qrDemoData().
    if (!m_operateur.numero.isEmpty())
        ligne(QStringLiteral("paiement-qr-numero"), selon("Numéro", "Number"),
              masquerNumero(m_operateur.numero));
    if (!m_operateur.codeMarchand.isEmpty())
        ligne(QStringLiteral("paiement-qr-marchand"), selon("Code marchand", "Merchant code"),
              m_operateur.codeMarchand);
    // Shown without a test, unlike the rows above: it comes from the constructor, not from the
    // settings.
    ligne(QStringLiteral("paiement-qr-reference"), selon("Référence", "Reference"), m_reference);
}

} // namespace zelvan
