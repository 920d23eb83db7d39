#pragma once

#include "ui/lists/contenu_carte.h"

#include <QPointer>
#include <QStyledItemDelegate>

namespace zelvan {

class CardListModel;

// Paints the rows of a CardListModel as the kit's cards (white, rounded, thin border,
// centred in a column of at most `largeurMax`) and turns clicks into card and action
// activations. Heights follow the content at the viewport's width.
class CardItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CardItemDelegate(QWidget* viewport, int largeurMax, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the card of a row whose item fills `item` is drawn, and where its action `id` is.
    QRect rectCarte(const QRect& item) const;
    QRect rectAction(const QRect& item, const ContenuCarte& contenu, const QString& id) const;
    // The action under `point` of a row drawn in `item`, empty when none.
    QString actionEn(const QRect& item, const ContenuCarte& contenu, const QPoint& point) const;

    static constexpr int coteAction = 36;
    static constexpr int margeVerticale = 5;

signals:
    void carteActivee(const QModelIndex& index);
    void actionDeclenchee(const QModelIndex& index, const QString& id);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    int largeurTexte(const QRect& carte, const ContenuCarte& contenu) const;
    int hauteurContenu(const ContenuCarte& contenu, int largeurTexte) const;
    static const CardListModel* modele(const QModelIndex& index);

    QPointer<QWidget> m_viewport;
    int m_largeurMax;
    QPersistentModelIndex m_survol;
    QString m_actionSurvolee;
    QPersistentModelIndex m_appui;
};

} // namespace zelvan
