#pragma once

#include "ListFrame.h"

// The Categories sub-tab: every category.
class TfrmProductCategory : public TkivListFrame
{
public:
    TfrmProductCategory(QWidget *owner, fb::Connection &connection);
};
