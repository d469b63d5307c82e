// The material and texture services of the Color binding over the materials' own code and the
// drawing layer's texture table.
#pragma once

class cMaterialServices;

// The program's services (one object for the run). InstallMaterialServices is what start-up
// calls, before the first script runs; it answers the services it replaced.
cMaterialServices &OglMaterialServices();
cMaterialServices *InstallMaterialServices();
