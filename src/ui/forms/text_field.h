#pragma once

#include "ui/theme/glyphes.h"

#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;

namespace zelvan {

// A text field with its label above it, an optional glyph at its start, an optional
// help line and the message of its own check under it. The label is the field's
// buddy and accessible name; without a label the hint names it.
class TextField : public QWidget {
    Q_OBJECT
public:
    using Regle = std::function<QString(const QString& texte)>;

    explicit TextField(QWidget* parent = nullptr);

    void setLibelle(const QString& libelle);
    QString libelle() const;
    void setIndication(const QString& indication);
    void setAide(const QString& aide);
    void setIconeDebut(std::optional<Glyphes::Glyphe> icone);
    // A password field; the toggle, when asked for, shows `tipAfficher` while the text
    // is hidden and `tipMasquer` while it is shown, and emits `masquageDemande`.
    void setMotDePasse(bool motDePasse);
    void ajouterBasculeMasquage();
    void setTextesBascule(const QString& tipAfficher, const QString& tipMasquer);
    void setMasque(bool masque);
    bool masque() const { return m_masque; }
    QAction* basculeMasquage() const { return m_bascule; }

    // The field's check: returns the message to show, empty when the text is accepted.
    void setRegle(Regle regle);
    // Runs the check; shows its message and answers whether the text is accepted.
    bool valider();
    void setErreur(const QString& message);
    QString erreur() const;

    QString text() const;
    void setText(const QString& texte);
    QLineEdit* lineEdit() const { return m_edit; }

signals:
    void soumis();
    void masquageDemande();
    void texteModifie(const QString& texte);

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void appliquerStyle();
    void majBascule();
    void majNomAccessible();

    QLabel* m_libelle;
    QLineEdit* m_edit;
    QLabel* m_aide;
    QLabel* m_erreur;
    QAction* m_iconeDebutAction = nullptr;
    std::optional<Glyphes::Glyphe> m_iconeDebut;
    QAction* m_bascule = nullptr;
    QString m_tipAfficher;
    QString m_tipMasquer;
    bool m_motDePasse = false;
    bool m_masque = true;
    bool m_styleEnCours = false;
    Regle m_regle;
};

} // namespace zelvan
