#pragma once

#include "ListFrame.h"

// The Appointment tab: every appointment reason with its colour.
class TfrmAPP_RSN : public TkivListFrame
{
public:
    TfrmAPP_RSN(QWidget *owner, fb::Connection &connection);
};
