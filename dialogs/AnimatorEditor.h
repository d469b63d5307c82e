// The object animation dialog as the edit of animation groups (ANIM3D).
#pragma once

// Makes the dialog the animator element's edit (SetAnimatorEditor).
void InstallAnimatorEditor();
