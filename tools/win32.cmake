# tovik-setup.exe: the installer with the sample add-on in its resources
# (resources/installer.rc); tovik-mkinstaller gives a copy of it any other
# add-on.
