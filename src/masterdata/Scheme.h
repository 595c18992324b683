#pragma once

#include "ListFrame.h"

// The Schemes tab: every scheme with its picture and colour.
class TfrmScheme : public TkivListFrame
{
public:
    TfrmScheme(QWidget *owner, fb::Connection &connection);
};
