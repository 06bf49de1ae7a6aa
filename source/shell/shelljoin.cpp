// The join screens' bookkeeping of the split-screen and co-op set-up: which pad drives which join
// package, which pads joined, and the two co-op player records. No screen of this build starts
// either set-up, so the updates have nothing to follow yet: they leave the packages as they are,
// and the records stay free.
#include "source/shell/shellmanager.h"

void ShellManager::DoMPJoinScreenUpdate() {}
void ShellManager::DoPackageControlMaskUpdating() {}
void ShellManager::DoCoopPackageControlMaskUpdating() {}
void ShellManager::DoCoopJoinInfoUpdating() {}
void ShellManager::DoCoopJoinScreenUpdate() {}
void ShellManager::RemoveMPViewPorts() {}

void ShellManager::ResetCoopJoinInfo(signed char i) {
    for (int record = 0; record < 2; ++record)
        if (i == -1 || i == record) m_coopJoin[record] = ShellJoinRecord{nullptr, -1, 0};
}

void ShellManager::ResetCoopJoinInfoFromPortNum(unsigned char) {}
void ShellManager::SetCoopJoinInfo(FEPackage*, unsigned long) {}

bool ShellManager::IsCoopOnTop(unsigned char) const {
    return false;
}

bool ShellManager::IsCoopOnTopFromPortNum(unsigned char) const {
    return false;
}

void ShellManager::DoCoopUnjoin(FEPackage*, signed char) {}

unsigned ShellManager::GetNumCoopPlayers() const {
    return 0;
}

signed char ShellManager::GetDeviceIndexFromControlMask(unsigned long) const {
    return -1;
}

signed char ShellManager::GetPortNumFromControlMask(unsigned long) const {
    return -1;
}

void ShellManager::SetStartMPDataFromShell() {}
