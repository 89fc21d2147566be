#include "app/files.h"

ORVA_COMPONENT_DEF(TNuFile, TNuComponent)
ORVA_COMPONENT_DEF(TFileAction, TCommand)
ORVA_COMPONENT_DEF(TFileMoveData, TCommand)

void TNuFile::DescribeProperties(TNuPropertyList* list) {
  TNuComponent::DescribeProperties(list);
  AddProperty(list, this, &FileName, PropString, "FileName");
  AddProperty(list, this, &FileNameFloatRef, PropPropertyRef, "FileNameFloatRef");
  AddProperty(list, this, &Encoding, PropByte, "Encoding");
  AddProperty(list, this, &OnRead, PropComponentList, "OnRead");
}

void TFileAction::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &File, PropComponentRef, "File")->SetRefClass(&TNuFile::Class);
  AddProperty(list, this, &Action, PropByte, "Action");
}

void TFileMoveData::DescribeProperties(TNuPropertyList* list) {
  TCommand::DescribeProperties(list);
  AddProperty(list, this, &Property, PropPropertyRef, "Property");
}
