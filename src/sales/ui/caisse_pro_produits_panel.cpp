#include "sales/ui/caisse_pro_produits_panel.h"

#include "sales/ui/etat_vide_produits.h"
#include "ui/feedback/circular_progress.h"
#include "ui/forms/form_style.h"
#include "ui/forms/search_field.h"
#include "ui/page.h"
#include "ui/theme/glyphes_liste.h"
#include "ui/theme/glyphes_stock.h"
#include "ui/theme/module_theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
QString t(const char* fr, const char* en) { return Page::selonLangue(QString::fromUtf8(fr), QString::fromUtf8(en)); }
} // namespace

CaisseProProduitsPanel::CaisseProProduitsPanel(ImagesProduits images, Actions actions, QWidget* parent)
    : QWidget(parent), m_images(std::move(images)), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("caisse-pro-produits"));
    auto* cadre = new QFrame;
    cadre->setObjectName(QStringLiteral("caisse-pro-produits-carte"));
    cadre->setStyleSheet(QStringLiteral("#caisse-pro-produits-carte { background: white; border: 1px solid %1; "
                                        "border-radius: 16px; }")
                             .arg(ModuleTheme::css(ModuleTheme::divider)));
    auto* exterieur = new QVBoxLayout(this);
    exterieur->setContentsMargins(0, 0, 0, 0);
    exterieur->addWidget(cadre);
    auto* layout = new QVBoxLayout(cadre);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    auto* titre = new QHBoxLayout;
    auto* boite = new QLabel;
    boite->setPixmap(GlyphesStock::pixmap(GlyphesStock::Glyphe::Boite, QColor::fromRgb(ModuleTheme::primary), 22));
    titre->addWidget(boite);
    m_titre = new QLabel;
    m_titre->setObjectName(QStringLiteral("produits-titre"));
    m_titre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(m_titre, 12, QFont::Bold);
    titre->addWidget(m_titre, 1);
    m_nombre = new QLabel;
    m_nombre->setObjectName(QStringLiteral("produits-nombre"));
    m_nombre->setTextFormat(Qt::PlainText);
    FormStyle::appliquerCouleurTexte(m_nombre, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    titre->addWidget(m_nombre);
    layout->addLayout(titre);

    auto* ligneRecherche = new QHBoxLayout;
    ligneRecherche->setSpacing(6);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("produits-recherche"));
    ligneRecherche->addWidget(m_recherche, 1);
    m_scanner = new QToolButton;
    m_scanner->setObjectName(QStringLiteral("produits-scanner"));
    m_scanner->setIcon(GlyphesListe::icone(GlyphesListe::Glyphe::ScannerQr, QColor::fromRgb(ModuleTheme::primary)));
    m_scanner->setIconSize(QSize(26, 26));
    m_scanner->setFixedSize(FormStyle::hauteurControle, FormStyle::hauteurControle);
    m_scanner->setAutoRaise(true);
    m_scanner->setFocusPolicy(Qt::StrongFocus);
    ligneRecherche->addWidget(m_scanner);
    layout->addLayout(ligneRecherche);

    auto* zone = new QWidget;
    m_contenu = new QStackedLayout(zone);
    auto* attente = new QWidget;
    auto* centre = new QVBoxLayout(attente);
    m_indicateur = new CircularProgress(40);
    centre->addStretch(1);
    centre->addWidget(m_indicateur, 0, Qt::AlignCenter);
    centre->addStretch(1);
    m_contenu->addWidget(attente);
    m_vide = new EtatVideProduits;
    m_contenu->addWidget(m_vide);
    m_grille = new QWidget;
    m_contenu->addWidget(m_grille);
    layout->addWidget(zone, 1);

    connect(m_recherche, &SearchField::texteModifie, this, [this](const QString& texte) {
        if (m_actions.onRecherche) {
            m_actions.onRecherche(texte);
        }
    });
    connect(m_scanner, &QToolButton::clicked, this, [this] {
        if (!m_enregistrement && m_actions.onScanner) {
            m_actions.onScanner();
        }
    });
    retraduire();
    setEtat({}, true, false);
}

void CaisseProProduitsPanel::setEtat(const QList<Produit>& produits, bool chargement, bool enregistrementEnCours) {
    m_produits = produits;
    m_chargement = chargement;
    m_enregistrement = enregistrementEnCours;
    m_nombre->setText(QString::number(produits.size()));
    m_recherche->setEnabled(!enregistrementEnCours);
    m_scanner->setEnabled(!enregistrementEnCours);
    m_contenu->setCurrentIndex(chargement ? 0 : produits.isEmpty() ? 1 : 2);
}

void CaisseProProduitsPanel::setTexteRecherche(const QString& texte) { m_recherche->setText(texte); }

QString CaisseProProduitsPanel::texteRecherche() const { return m_recherche->text(); }

bool CaisseProProduitsPanel::chargementAffiche() const { return m_contenu->currentIndex() == 0; }

bool CaisseProProduitsPanel::videAffiche() const { return m_contenu->currentIndex() == 1; }

void CaisseProProduitsPanel::retraduire() {
    m_titre->setText(t("Produits", "Products"));
    m_recherche->setIndication(t("Nom, code-barres ou QR", "Name, barcode or QR"));
    m_scanner->setToolTip(t("Scanner un code", "Scan a code"));
    m_scanner->setAccessibleName(m_scanner->toolTip());
    m_vide->retraduire();
}

} // namespace zelvan
