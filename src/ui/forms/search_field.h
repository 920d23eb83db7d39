#pragma once

#include <QWidget>

class QAction;
class QLineEdit;

namespace zelvan {

// The search box at the top of a list: a rounded field with a search glyph at its start.
// Its hint is also its accessible name; every change of the text is told at once.
class SearchField : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);

    void setIndication(const QString& indication);
    QString text() const;
    void setText(const QString& texte);
    QLineEdit* lineEdit() const { return m_edit; }

signals:
    void texteModifie(const QString& texte);

private:
    QLineEdit* m_edit;
    QAction* m_glyphe;
};

} // namespace zelvan
