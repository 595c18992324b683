#pragma once

#include "ListFrame.h"

// The Materials sub-tab: every material with its colour.
class TfrmProductMaterial : public TkivListFrame
{
public:
    TfrmProductMaterial(QWidget *owner, fb::Connection &connection);
};
