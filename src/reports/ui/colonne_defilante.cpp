/*
 * Stacks cards and lists in one scrolling column and gives each list a fixed height worked out
 * from its rows. A reset of a list's model or a change of its stacked page plans a refit on a
 * zero-delay timer, while a resize or a newly added list refits at once. The lists are held by
 * guarded pointers, so one deleted elsewhere is skipped.
 */
#include "reports/ui/colonne_defilante.h"

#include "ui/lists/card_list_model.h"
#include "ui/lists/model_card_list_view.h"

#include <QHBoxLayout>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// What a list shows without rows (its progress circle, error or empty text).
constexpr int hauteurEtat = 260;
// The list's header band and bottom margin around its rows.
constexpr int margesListe = 34;
} // namespace

ColonneDefilante::ColonneDefilante(int largeurMax, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* fond = new QWidget;
    fond->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(fond);
    centre->setContentsMargins(16, 16, 16, 16);
    auto* colonne = new QWidget;
    colonne->setObjectName(QStringLiteral("scrolling-column"));
    colonne->setMaximumWidth(largeurMax);
    m_colonne = new QVBoxLayout(colonne);
    m_colonne->setContentsMargins(0, 0, 0, 0);
    m_colonne->setSpacing(14);
    // The cards keep their own heights at the top of a tall window.
    m_colonne->addStretch(1);
    centre->addWidget(colonne, 1);
    setWidget(fond);
    viewport()->setAutoFillBackground(false);
    fond->setStyleSheet(QStringLiteral("background: transparent;"));
}

void ColonneDefilante::ajouter(QWidget* widget) {
    // The last item is the stretch; inserting before it keeps the widgets in their order of
    // addition and the free space below them.
    m_colonne->insertWidget(m_colonne->count() - 1, widget);
}

void ColonneDefilante::ajouterListe(ModelCardListView* liste) {
    ajouter(liste);
    m_listes << liste;
    // Several signals may come in a row, for instance a reset and then a page change. The flag
    // makes them share one refit, run once control is back in the event loop.
    const auto prevoir = [this] {
        if (m_prevu) {
            return;
        }
        m_prevu = true;
        QTimer::singleShot(0, this, [this] {
            // Lowered before the refit, so that a change made during it can plan another.
            m_prevu = false;
            ajuster();
        });
    };
    if (CardListModel* modele = liste->modele()) {
        connect(modele, &QAbstractItemModel::modelReset, this, prevoir);
    }
    if (auto* pile = liste->findChild<QStackedWidget*>()) {
        connect(pile, &QStackedWidget::currentChanged, this, prevoir);
    }
    ajuster();
}

void ColonneDefilante::ajuster() {
    // The 32 covers the column's top and bottom margins of 16 each. A viewport 700 high gives 668;
    // one 200 high gives 260 instead of 168.
    const int visible = std::max(hauteurEtat, viewport()->height() - 32);
    for (const QPointer<ModelCardListView>& liste : m_listes) {
        if (!liste) {
            continue;
        }
        int hauteur = hauteurEtat;
        if (liste->etat() == ModelCardListView::Etat::Elements && liste->modele()) {
            const int lignes = liste->modele()->rowCount();
            const int ligne = lignes > 0 ? liste->vueListe()->sizeHintForRow(0) : 0;
            // The first row's height stands for all of them: 5 rows of 80 give 434, while 100 rows
            // give 8034 and are held to 668 in a viewport 700 high. The product is taken in 64
            // bits because a very long list could exceed an int.
            hauteur = std::min<qint64>(static_cast<qint64>(lignes) * ligne + margesListe, visible);
        }
        liste->setFixedHeight(hauteur);
    }
}

void ColonneDefilante::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    ajuster();
}

} // namespace zelvan
