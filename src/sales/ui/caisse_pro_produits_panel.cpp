#include "sales/ui/caisse_pro_produits_panel.h"

#include "sales/ui/etat_vide_produits.h"
#include "sales/ui/produits_caisse_modele.h"
#include "ui/feedback/circular_progress.h"
#include "ui/forms/form_style.h"
#include "ui/forms/search_field.h"
#include "ui/layout/card.h"
#include "ui/lists/chargeur_vignettes.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/tiles/tile_grid_view.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

CaisseProProduitsPanel::CaisseProProduitsPanel(ImagesProduits images, Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("caisse-pro-produits"));
    auto* cadre = new Card;
    cadre->setObjectName(QStringLiteral("caisse-pro-produits-carte"));
    cadre->setCouleurs(Qt::white, QColor::fromRgb(ModuleTheme::divider));
    cadre->setRayon(16);
    auto* exterieur = new QVBoxLayout(this);
    exterieur->setContentsMargins(0, 0, 0, 0);
    exterieur->addWidget(cadre);
    QVBoxLayout* layout = cadre->contenu();
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    auto* titre = new QHBoxLayout;
    auto* boite = new QLabel;
    boite->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::Boite, QColor::fromRgb(ModuleTheme::primary), 22));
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
    m_scanner->setIcon(Glyphes::icone(Glyphes::Glyphe::ScannerQr, QColor::fromRgb(ModuleTheme::primary)));
    m_scanner->setIconSize(QSize(26, 26));
    m_scanner->setFixedSize(FormStyle::hauteurControle, FormStyle::hauteurControle);
    m_scanner->setAutoRaise(true);
    m_scanner->setFocusPolicy(Qt::StrongFocus);
    ligneRecherche->addWidget(m_scanner);
    layout->addLayout(ligneRecherche);

    // The contents take their place before they are filled: a widget moved under the page's
    // style sheet with children of its own polishes them all again.
    auto* zone = new QWidget;
    m_contenu = new QStackedLayout(zone);
    layout->addWidget(zone, 1);
    m_attente = new QWidget;
    auto* centre = new QVBoxLayout(m_attente);
    m_indicateur = new CircularProgress(40);
    centre->addStretch(1);
    centre->addWidget(m_indicateur, 0, Qt::AlignCenter);
    centre->addStretch(1);
    m_contenu->addWidget(m_attente);
    m_modele = new ProduitsCaisseModele(this);
    m_vignettes = new ChargeurVignettes(std::move(images), ProduitsCaisseModele::coteImage, this);
    m_modele->setVignettes(m_vignettes);
    // The grid and the empty state are hidden while the products load: the window's first
    // frame does without them. The grid is built on the next turn of the event loop, long
    // before a large catalogue comes back; the empty state when it is first shown. Either is
    // built at once when asked for.
    QTimer::singleShot(0, this, [this] { grille(); });
    // Enter and the vertical arrows of the search field work the grid, so that a cashier
    // never leaves the keyboard: type, move the highlight, Enter.
    m_recherche->lineEdit()->installEventFilter(this);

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
    setEtat(true, false);
}

TileGridView* CaisseProProduitsPanel::grille() const {
    if (!m_grille) {
        auto* soi = const_cast<CaisseProProduitsPanel*>(this);
        soi->m_grille = new TileGridView;
        m_grille->setObjectName(QStringLiteral("produits-grille"));
        m_grille->setModele(m_modele);
        m_grille->setAccessibleName(Page::selon("Produits", "Products"));
        m_contenu->addWidget(m_grille);
        // Built after the rest of the window: its place in the Tab order is the one it has on
        // screen, under the search field and its scan button, before the cart.
        QWidget::setTabOrder(m_scanner, m_grille);
        connect(m_grille, &TileGridView::tuileActivee, soi, [soi](int ligne) {
            if (!soi->m_enregistrement && ligne >= 0 && ligne < soi->m_modele->rowCount() &&
                soi->m_actions.onAjouter) {
                // A copy: adding may reload the products under the model.
                const Produit produit = soi->m_modele->produit(ligne);
                soi->m_actions.onAjouter(produit);
            }
        });
    }
    return m_grille;
}

QWidget* CaisseProProduitsPanel::dernierControle() const {
    return m_grille ? static_cast<QWidget*>(m_grille) : m_scanner;
}

EtatVideProduits* CaisseProProduitsPanel::etatVide() const {
    if (!m_vide) {
        auto* soi = const_cast<CaisseProProduitsPanel*>(this);
        soi->m_vide = new EtatVideProduits;
        m_vide->retraduire();
        m_contenu->addWidget(m_vide);
    }
    return m_vide;
}

void CaisseProProduitsPanel::setProduits(ProduitsCaisseModele::Catalogue catalogue) {
    m_modele->setProduits(std::move(catalogue));
    majContenu();
}

void CaisseProProduitsPanel::filtrer(const QString& recherche) {
    m_modele->filtrer(recherche);
    majContenu();
    // A search highlights its first product, which Enter then adds; an empty search
    // highlights nothing, so that Enter in an empty field adds nothing by surprise.
    if (m_grille) {
        const bool premier = !recherche.trimmed().isEmpty() && m_modele->rowCount() > 0;
        m_grille->setCurrentIndex(premier ? m_modele->index(0) : QModelIndex());
    }
}

bool CaisseProProduitsPanel::validerRecherche() {
    if (m_chargement || m_enregistrement) {
        return false;
    }
    const QString texte = m_recherche->text().trimmed();
    const int nombre = m_modele->rowCount();
    int ligne = -1;
    if (nombre == 1) {
        ligne = 0;
    } else if (m_grille && m_grille->currentIndex().isValid()) {
        ligne = m_grille->currentIndex().row();
    }
    if (ligne < 0) {
        static const QRegularExpression code(QStringLiteral("^(?=.*\\d)\\S+$"));
        if (nombre == 0 && code.match(texte).hasMatch() && m_actions.onCodeSaisi) {
            m_recherche->setText(QString());
            m_actions.onCodeSaisi(texte);
        }
        return false;
    }
    if (!grille()->activer(ligne)) {
        return false;
    }
    m_recherche->setText(QString());
    m_recherche->lineEdit()->setFocus(Qt::OtherFocusReason);
    return true;
}

bool CaisseProProduitsPanel::eventFilter(QObject* objet, QEvent* event) {
    if (objet == m_recherche->lineEdit() && event->type() == QEvent::KeyPress) {
        auto* touche = static_cast<QKeyEvent*>(event);
        const bool sansModificateur = (touche->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        switch (touche->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (sansModificateur) {
                validerRecherche();
                return true;
            }
            break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (sansModificateur && m_grille && m_contenu->currentWidget() == m_grille) {
                QCoreApplication::sendEvent(m_grille, event);
                return true;
            }
            break;
        case Qt::Key_Left:
        case Qt::Key_Right: {
            // The tiles stand side by side too. The arrow still moves the cursor inside what
            // was typed, and moves the highlight once the cursor is at that end of the text.
            const QLineEdit* ligne = m_recherche->lineEdit();
            const bool auBord = touche->key() == Qt::Key_Left
                                    ? ligne->cursorPosition() == 0
                                    : ligne->cursorPosition() == ligne->text().size();
            if (sansModificateur && auBord && !ligne->hasSelectedText() && m_grille &&
                m_contenu->currentWidget() == m_grille) {
                QCoreApplication::sendEvent(m_grille, event);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(objet, event);
}

void CaisseProProduitsPanel::setEtat(bool chargement, bool enregistrementEnCours) {
    m_chargement = chargement;
    m_enregistrement = enregistrementEnCours;
    m_modele->setEnregistrementEnCours(enregistrementEnCours);
    m_recherche->setEnabled(!enregistrementEnCours);
    m_scanner->setEnabled(!enregistrementEnCours);
    majContenu();
}

void CaisseProProduitsPanel::majContenu() {
    const int nombre = m_modele->rowCount();
    m_nombre->setText(QString::number(nombre));
    m_contenu->setCurrentWidget(m_chargement  ? m_attente
                                : nombre == 0 ? static_cast<QWidget*>(etatVide())
                                              : grille());
}

QList<Produit> CaisseProProduitsPanel::produitsAffiches() const {
    return m_modele->produitsAffiches();
}

int CaisseProProduitsPanel::nombreAffiches() const {
    return m_modele->rowCount();
}

void CaisseProProduitsPanel::setTexteRecherche(const QString& texte) {
    m_recherche->setText(texte);
}

QString CaisseProProduitsPanel::texteRecherche() const {
    return m_recherche->text();
}

bool CaisseProProduitsPanel::chargementAffiche() const {
    return m_contenu->currentWidget() == m_attente;
}

bool CaisseProProduitsPanel::videAffiche() const {
    return m_vide && m_contenu->currentWidget() == m_vide;
}

void CaisseProProduitsPanel::retraduire() {
    m_titre->setText(Page::selon("Produits", "Products"));
    m_recherche->setIndication(Page::selon("Nom, code-barres ou QR", "Name, barcode or QR"));
    m_scanner->setToolTip(Page::selon("Scanner un code", "Scan a code"));
    m_scanner->setAccessibleName(m_scanner->toolTip());
    if (m_grille) {
        m_grille->setAccessibleName(Page::selon("Produits", "Products"));
    }
    if (m_vide) {
        m_vide->retraduire();
    }
}

} // namespace zelvan
