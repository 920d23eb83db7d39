#pragma once

#include "customers/document_client.h"
#include "ui/lists/card_list_model.h"

#include <QList>

namespace zelvan {

// The document cards: the reference, the type, the customer as recorded and the status,
// and the total with its currency.
class DocumentsClientsModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<DocumentClient>& documents);
    const QList<DocumentClient>& documents() const { return m_documents; }
    void rafraichir();

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

private:
    QList<DocumentClient> m_documents;
};

} // namespace zelvan
