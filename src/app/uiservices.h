// Start-up of the platform services the model and the windows call through
// interfaces: prompter, message box, link opener, text measurer, the modal
// runner and the application-event hub. The main window calls
// InstallUiServices once, after the application object exists.
#pragma once

void InstallUiServices();
// Removes them again (before the application object goes).
void RemoveUiServices();
