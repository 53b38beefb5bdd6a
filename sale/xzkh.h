#pragma once
// The customer picker: the active customers of the cache with their point totals, a
// quick search, and (when opened with an argument) "新增客户", which opens the customer
// record form. Returns the chosen customerId, 0 when nothing was chosen.

#include "xzsp11.h"

#include <QString>

#include <memory>

class QPushButton;

namespace sale {

class xzkh : public picker::PickerForm {
    Q_OBJECT
    Q_PROPERTY(qint64 Str READ id)

public:
    // `withAdd`: the button "新增客户" is shown.
    explicit xzkh(bool withAdd = false, QWidget *parent = nullptr);
    ~xzkh() override;

    // The chosen customerId; 0 until a customer is chosen.
    qint64 id() const { return id_; }

    // Reads the cached customers and point totals again and builds the list; false when a
    // re-read failed (reported through DataErr).
    bool buildList();
    // The button "新增客户": the customer record form, then the list again with the
    // customer it saved as the current row.
    void addCustomer();

    QPushButton *addButton() const { return add_; }

protected:
    bool init() override;
    void unload() override;
    void take(qint64 row) override;

private:
    qint64 id_ = 0;
    QPushButton *add_ = nullptr;
};

// Opens the customer picker modally; the chosen customerId or 0. Nothing opens (0) when
// its list could not be read.
qint64 pickCustomer(bool withAdd = false, QWidget *parent = nullptr);

// Builds the editable customer cursor "tabcustomers" that the customer record form edits
// (held by the shared state under that name); false when its fill failed (reported).
bool buildEditableCustomers();

} // namespace sale
